import assert from 'node:assert/strict';
import { test } from 'node:test';
import { answerBoxes, blankImageAddress, cardFooter, copiesCount, listFooter } from '../../src/report_texts.js';
import { form } from './sheets.js';

test('copies typed into "Kaç adet"', () => {
  for (const [typed, want] of [['0', 1], ['', 1], ['a', 1], ['750', 500], ['2.9', 2], ['30', 30], ['-4', 1]]) {
    assert.equal(copiesCount(typed), want, typed);
  }
});

test('the blank sheet as an image address', () => {
  assert.equal(blankImageAddress('<svg a="1">ş</svg>'),
    "data:image/svg+xml;charset=utf-8,%3Csvg%20a%3D%221%22%3E%C5%9F%3C%2Fsvg%3E");
  assert.equal(blankImageAddress("-_.!~*'()"), "data:image/svg+xml;charset=utf-8,-_.!~*'()");
});

test('footers', () => {
  assert.equal(cardFooter({ penalty: 4 }, 100, '01.02.2026'),
    'Puan = toplam net ÷ soru sayısı × 100 · 4 yanlış 1 doğruyu götürür · çift işaret yanlış sayılır · 01.02.2026 · Kavrin');
  assert.equal(cardFooter({ penalty: 0 }, 500, 'x'),
    'Puan = toplam net ÷ soru sayısı × 500 · yanlış doğruyu götürmez · çift işaret yanlış sayılır · x · Kavrin');
  assert.equal(listFooter({ count: 3, net: 12.5, puan: 58.333 }, 'x'),
    '3 öğrenci · ortalama net 12,5 · ortalama puan 58,33 · ders hücrelerinde net ve doğru/yanlış/boş · x · Kavrin');
});

test('answer boxes of a report card', () => {
  const f = form({ answers: { mat: 5 } });
  const key = { forms: { f: { A: { mat: 'AB-*İ' } } } };
  const result = { booklet: 'A', marks: { 'mat:1': 'Y', 'mat:2': 'B', 'mat:5': 'D' }, answers: { 'mat:1': '*', 'mat:2': '', 'mat:5': 'İ' } };
  assert.deepEqual(answerBoxes(result, f, key, f.fields.at(-1)).map((b) => [b.q, b.kind, b.shown, b.correct]), [
    [1, 'wrong', '✱', 'a'], [2, 'blank', '–', 'b'], [4, 'cancelled', 'İ', ''], [5, 'correct', 'İ', ''],
  ]);
  assert.equal(answerBoxes({ ...result, marks: { 'mat:5': 'Y' } }, f, key, f.fields.at(-1))[3].correct, 'i');
});
