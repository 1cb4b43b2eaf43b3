import assert from 'node:assert/strict';
import { test } from 'node:test';
import { evaluate, pickBooklet, rankResults, round2, scoreSheet } from '../../src/scoring.js';
import { form, row, sheet } from './sheets.js';

test('round2 takes exact halves up', () => {
  for (const [x, want] of [[3.125, 3.13], [-0.125, -0.12], [1.75, 1.75], [-2 / 3, -0.67], [58.3333, 58.33], [0, 0]]) {
    assert.equal(round2(x), want, String(x));
  }
});

const key = (texts, { penalty = 4, scale = 100, formId = 'f' } = {}) =>
  ({ penalty, scale, keySheets: [], forms: { [formId]: texts } });

test('a sheet is scored question by question', () => {
  const cases = [
    // [what, key text, sheet codes, penalty, marks, d/y/b, net, puan]
    ['cancelled and wrong, penalty 4', 'A*C', 'A B', 4, 'DDY', [2, 1, 0], 1.75, 58.33],
    ['only wrong answers, penalty 3', 'AB', 'BA', 3, 'YY', [0, 2, 0], -0.67, 0],
    ['penalty 0 deducts nothing', 'ABC', 'ABD', 0, 'DDY', [2, 1, 0], 2, 66.67],
    ['one net of 32 goes up to 3.13', 'A'.repeat(32), 'A', 4, `D${'B'.repeat(31)}`, [1, 0, 31], 1, 3.13],
    ['a double mark is wrong', 'AB', '*B', 4, 'YD', [1, 1, 0], 0.75, 37.5],
    ['a doubtful mark is judged by its value', 'AB', 'a?', 4, 'DB', [1, 0, 1], 1, 50],
    ['unscored key positions are skipped', 'A-_ B', 'CCCCB', 0, 'YD', [1, 1, 0], 1, 50],
  ];
  const f = form({ answers: { mat: 40 } });
  for (const [what, keyText, codes, penalty, marks, [d, y, b], net, puan] of cases) {
    const r = scoreSheet(row(1, { mat: codes }, ['mat']), f, key({ _: { mat: keyText } }, { penalty }));
    assert.equal(r.error, null, what);
    assert.equal(Object.values(r.marks).join(''), marks, what);
    assert.deepEqual([r.subjects[0].d, r.subjects[0].y, r.subjects[0].b], [d, y, b], what);
    assert.equal(r.net, net, what);
    assert.equal(r.puan, puan, what);
  }
});

test('answers keep what the sheet says; a cancelled question counts on a sheet without the field', () => {
  const f = form({ answers: { mat: 3, fen: 2 } });
  const r = scoreSheet(row(1, { mat: '*C ' }, ['mat']), f, key({ _: { mat: 'ACB', fen: '*A' } }, { scale: 500 }));
  assert.deepEqual(r.answers, { 'mat:1': '*', 'mat:2': 'C', 'mat:3': '', 'fen:1': '', 'fen:2': '' });
  assert.deepEqual(r.marks, { 'mat:1': 'Y', 'mat:2': 'D', 'mat:3': 'B', 'fen:1': 'D', 'fen:2': 'B' });
  assert.equal(r.net, 1.75);
  assert.equal(r.puan, 175);
});

test('the booklet that scores a sheet', () => {
  const f = form({ booklets: ['A', 'B', 'C'], answers: { mat: 2 } });
  const cases = [
    // [what, sheet's booklet mark, key booklets, booklet, error]
    ['own booklet', 'B', { A: { mat: 'AB' }, B: { mat: 'BA' } }, 'B', null],
    ['the only keyed booklet', 'B', { A: { mat: 'AB' } }, 'A', null],
    ['marked booklet without key', 'B', { A: { mat: 'AB' }, C: { mat: 'AB' } }, 'B', 'B kitapçığının anahtarı girilmemiş'],
    ['marked booklet keyed blank', 'B', { A: { mat: 'AB' }, B: { mat: '  ' } }, 'B', 'Anahtar girilmemiş'],
    ['double booklet mark, one keyed', '*', { A: { mat: 'AB' } }, 'A', null],
    ['double booklet mark, two keyed', '*', { A: { mat: 'AB' }, B: { mat: 'AB' } }, '*', '* kitapçığının anahtarı girilmemiş'],
    ['no mark, two keyed', ' ', { A: { mat: 'AB' }, B: { mat: 'AB' } }, '', 'Kitapçık türü işaretlenmemiş'],
    ['no key at all', 'A', {}, '', null],
  ];
  for (const [what, mark, booklets, booklet, error] of cases) {
    const r = scoreSheet(row(1, { kitapcik: mark, mat: 'AB' }, ['mat']), f, key(booklets));
    if (what === 'no key at all') {
      assert.equal(pickBooklet(sheet({ kitapcik: mark }), booklets), null);
      assert.equal(r.error, 'A kitapçığının anahtarı girilmemiş', what);
      continue;
    }
    assert.equal(r.booklet, booklet, what);
    assert.equal(r.error, error, what);
    if (error) assert.deepEqual([r.net, r.total, r.puan, r.marks], [0, 0, 0, {}], what);
  }
});

test('the student fields of a result', () => {
  const f = form({ answers: { mat: 1 } });
  const r = scoreSheet(row(3, { ad_soyad: ' AY*E  ', tc: '12345', sinif: '9 ', sube: 'A', mat: 'A' }, ['mat']),
    f, key({ _: { mat: 'A' } }));
  assert.deepEqual([r.name, r.number, r.klass], [' AY*E', '12345', '9/A']);
  const only = scoreSheet(row(3, { sube: 'B', ogrenci_no: '42', tc: '1', mat: 'A' }, ['mat']), f, key({ _: { mat: 'A' } }));
  assert.deepEqual([only.number, only.klass], ['42', 'B']);
});

const result = (puan, net, klass = '', error = null, page = 0) =>
  ({ puan, net, klass, error, rank: 0, classRank: 0, sheet: { page } });

test('ranks: equal score and net share a place, errors come last without rank', () => {
  const cases = [
    [[[80, 32], [75, 30], [80, 32]], [[80, 1], [80, 1], [75, 3]]],
    [[[80, 31.5], [80, 32]], [[80, 1], [80, 2]]],
    [[[10, 4], [90, 36], [10, 4], [10, 4]], [[90, 1], [10, 2], [10, 2], [10, 2]]],
  ];
  for (const [input, want] of cases) {
    const ranked = rankResults(input.map(([p, n]) => result(p, n)));
    assert.deepEqual(ranked.map((r) => [r.puan, r.rank]), want);
  }
  const ranked = rankResults([result(0, 0, '', 'x', 1), result(50, 5, '9/B', null, 2), result(0, 0, '', 'y', 3),
    result(60, 6, '9/A', null, 4), result(40, 4, '9/B', null, 5), result(30, 3, '', null, 6)]);
  assert.deepEqual(ranked.map((r) => [r.sheet.page, r.rank, r.classRank]),
    [[4, 1, 1], [2, 2, 1], [5, 3, 2], [6, 4, 0], [1, 0, 0], [3, 0, 0]]);
  assert.deepEqual(rankResults([result(0, 0, '', 'a', 1), result(0, 0, '', 'b', 2)]).map((r) => r.sheet.page), [1, 2]);
});

test('evaluation leaves out key sheets and the pages of other forms', () => {
  const f = form({ answers: { mat: 2 } });
  const rows = [row(1, { mat: 'AB' }, ['mat']), row(2, { mat: 'AA' }, ['mat']), row(3, { mat: 'AB' }, ['mat'], 'other'),
    { ...row(4, {}, []), sheet: null }];
  const results = evaluate(rows, f, { ...key({ _: { mat: 'AB' } }), keySheets: ['7-1'] });
  assert.deepEqual(results.map((r) => [r.sheet.page, r.puan]), [[2, 37.5]]);
});
