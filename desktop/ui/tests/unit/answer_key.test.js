import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  bookletValues, completenessBadges, defaultAnswerKey, keyFromSheet, keyHasEntries, normalizeKeyText,
  readStoredKey, scoreScale, subjectName, takeKeyFromRow,
} from '../../src/answer_key.js';
import { recordToWrite } from '../../src/key_saver.js';
import { form, row, sheet } from './sheets.js';

test('a stored key over the default; unknown members stay, the summary is made anew', () => {
  const key = readStoredKey({ scale: 250, penalty: 0, extra: { a: 1 }, summary: { students: 3 } });
  assert.deepEqual(key, { penalty: 0, forms: {}, keySheets: [], scale: 250, extra: { a: 1 } });
  assert.equal(scoreScale(key), 100);
  assert.equal(scoreScale({ scale: 500 }), 500);
  assert.equal(scoreScale(undefined), 100);
  assert.deepEqual(readStoredKey(null), defaultAnswerKey());
  assert.deepEqual(readStoredKey([1]), defaultAnswerKey());
});

test('typed key text', () => {
  const five = { values: ['A', 'B', 'C', 'D', 'E'], rows: 5 };
  const turkish = { values: ['I', 'İ', 'Ş'], rows: 9 };
  const cases = [
    ['abcde', five, 'ABCDE'],
    ['a-c', five, 'A C'],
    ['a_c e', five, 'A C E'],
    ['axb*?1', five, 'AB*'],
    ['abcdeabc', five, 'ABCDE'],
    ['ıiş', turkish, 'Iİ'.concat('Ş')],
    ['ı', five, ''],
  ];
  for (const [typed, field, want] of cases) assert.equal(normalizeKeyText(typed, field), want, typed);
});

test('subject names and booklets', () => {
  assert.equal(subjectName({ names: { mat: '  Geometri ' } }, 'mat'), 'Geometri');
  assert.equal(subjectName({ names: { matematik: '  ' } }, 'matematik'), 'Matematik');
  assert.equal(subjectName({}, 'ders9'), 'ders9');
  assert.deepEqual(bookletValues(form({ booklets: ['A', 'B'] })), ['A', 'B']);
  assert.deepEqual(bookletValues(form()), ['_']);
  assert.deepEqual(bookletValues(form({ booklets: [] })), ['_']);
  assert.equal(keyHasEntries({ f: { A: { mat: '  ' } } }), false);
  assert.equal(keyHasEntries({ f: { A: { mat: ' *' } } }), true);
  assert.equal(keyHasEntries(undefined), false);
});

test('a key sheet with a double mark and no booklet mark', () => {
  const f = form({ booklets: ['A', 'B'], answers: { mat: 5, fen: 3 } });
  const read = keyFromSheet(sheet({ kitapcik: ' ', mat: 'A*b?C', fen: 'AB ' }, ['mat', 'fen']), f);
  assert.deepEqual(read, { booklet: 'A', answers: { mat: 'A   C', fen: 'AB' }, problems: 3 });
  const marked = keyFromSheet(sheet({ kitapcik: 'B', mat: 'A*C' }, ['mat']), f);
  assert.deepEqual(marked, { booklet: 'B', answers: { mat: 'A C' }, problems: 1 });
});

test('taking a key from a page replaces its booklet and keeps the page out of the results', () => {
  const f = form({ booklets: ['A', 'B'], answers: { mat: 3, fen: 2 } });
  const before = { ...defaultAnswerKey(), forms: { f: { A: { mat: 'ABC' }, B: { mat: 'CCC', fen: 'AA' } } } };
  const taken = takeKeyFromRow(before, row(4, { kitapcik: 'B', mat: 'BA*' }, ['mat']), f);
  assert.deepEqual(taken.key.forms, { f: { A: { mat: 'ABC' }, B: { mat: 'BA' } } });
  assert.deepEqual(taken.key.keySheets, ['7-4']);
  assert.deepEqual(taken.message, { kind: 'error',
    text: 'B kitapçığı anahtarı 4. kağıttan alındı; bu kağıt sonuçlara katılmaz. 1 soruda çift/şüpheli işaret var — o sorular boş bırakıldı, elle girin.' });
  const again = takeKeyFromRow(taken.key, row(4, { kitapcik: 'B', mat: 'BA' }, ['mat']), f);
  assert.deepEqual(again.key.keySheets, ['7-4']);
  const single = takeKeyFromRow(defaultAnswerKey(), row(2, { mat: 'A' }, ['mat']), form({ answers: { mat: 1 } }));
  assert.deepEqual(single.message, { kind: 'info', text: 'Cevap anahtarı 2. kağıttan alındı; bu kağıt sonuçlara katılmaz.' });
  assert.equal(takeKeyFromRow(before, { ...row(1, {}, []), sheet: null }, f), null);
});

test('completeness badges per booklet', () => {
  const two = form({ booklets: ['A', 'B'], answers: { mat: 4, fen: 2 } });
  const one = form({ answers: { mat: 4, fen: 2 } });
  const cases = [
    [two, { A: { mat: 'ABCD', fen: 'A*' } }, [['ok', 'A: 2 ders ✓'], ['note', 'B: girilmedi']]],
    [two, { A: { mat: 'AB D' }, B: { fen: 'AB' } }, [['warn', 'A: 1 ders · eksik'], ['ok', 'B: 1 ders ✓']]],
    [one, { _: { mat: 'ABCD', fen: 'AB' } }, [['ok', '2 ders ✓']]],
    [one, {}, []],
  ];
  for (const [f, booklets, want] of cases) {
    assert.deepEqual(completenessBadges(f, { forms: { f: booklets } }).map((b) => [b.style, b.text]), want);
  }
});

test('what the automatic save writes', () => {
  const empty = defaultAnswerKey();
  const typed = { ...empty, forms: { f: { _: { mat: 'A' } } } };
  const summary = { students: 1, avg_net: 1, avg_puan: 100, top_puan: 100, scale: 100 };
  assert.equal(recordToWrite(undefined, typed, null), null, 'still loading');
  assert.equal(recordToWrite(null, { ...empty, penalty: 0, names: { mat: 'x' } }, null), null, 'no file, nothing entered');
  assert.deepEqual(recordToWrite(null, typed, summary), { ...typed, summary });
  assert.deepEqual(recordToWrite(null, { ...empty, keySheets: ['7-1'] }, null), { ...empty, keySheets: ['7-1'], summary: null });
  const stored = { forms: { f: { _: { mat: 'A' } } }, keySheets: [], penalty: 4, scale: 100, summary };
  assert.equal(recordToWrite(stored, typed, { ...summary }), null, 'same record, other member order');
  assert.deepEqual(recordToWrite(stored, typed, null), { ...typed, summary: null }, 'the summary changed');
  assert.deepEqual(recordToWrite({ ...empty, summary: null }, { ...empty, penalty: 3 }, null), { ...empty, penalty: 3, summary: null });
});
