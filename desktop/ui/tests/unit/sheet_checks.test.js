import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  fieldLabel, fieldText, findDuplicates, issueCells, issueCount, sheetWarnings, tcNumberValid,
} from '../../src/sheet_checks.js';

// Builders: a cell is a value text, null (blank) or '*' (double mark) or '?x' (doubtful x).
function cell(written, index) {
  if (written === null) return { index, value: null, status: 'blank' };
  if (written === '*') return { index, value: null, status: 'multi' };
  if (written.startsWith('?')) return { index, value: written.slice(1) || null, status: 'doubtful' };
  return { index, value: written, status: 'ok' };
}
const field = (name, written, kind = 'columns') => ({ name, kind, cells: written.map((w, i) => cell(w, i + 1)) });
const chars = (text) => [...text].map((c) => (c === ' ' ? null : c));
function sheet({ name = 'ALİ VELİ', tc = '10000000146', answers = ['A', 'B'], extra = [], expected = 0, matched = 0 } = {}) {
  const fields = [];
  if (name !== undefined && name !== null) fields.push(field('ad_soyad', chars(name)));
  if (tc !== undefined && tc !== null) fields.push(field('tc', chars(tc)));
  fields.push(...extra);
  if (answers) fields.push(field('cevaplar', answers, 'answers'));
  return { fields, marks_expected: expected, marks_matched: matched };
}

test('field text: one piece per cell, trailing blanks removed', () => {
  const cases = [
    { cells: ['1', '2', null, null], want: '12' },
    { cells: [null, '3', '*'], want: ' 3*' },
    { cells: ['A', null, 'B', null], want: 'A B' },
    { cells: [], want: '' },
  ];
  for (const c of cases) assert.equal(fieldText({ fields: [field('x', c.cells)] }, 'x'), c.want, JSON.stringify(c));
  assert.equal(fieldText({ fields: [] }, 'x'), '');
  assert.equal(fieldText({}, 'x'), '', 'a record without fields');
});

// A page file edited by hand may hold anything: what is no record is passed
// over, and of two fields of one name the first counts, as findField finds it.
test('field text of records edited by hand', () => {
  const cases = [
    { name: 'first of two fields', fields: [field('x', ['A']), field('x', ['B'])], want: 'A' },
    { name: 'no records before it', fields: [null, 7, 'x', field('x', ['C'])], want: 'C' },
    { name: 'cells no list', fields: [{ name: 'x', cells: 'AB' }, field('x', ['D'])], want: '' },
    { name: 'cells no records', fields: [{ name: 'x', cells: [null, 'E', { value: 'F' }, { status: 'multi' }] }], want: 'F*' },
    { name: 'value no text', fields: [{ name: 'x', cells: [{ value: 5 }, { value: 'G' }] }], want: ' G' },
    { name: 'fields no list', fields: { x: field('x', ['H']) }, want: '' },
  ];
  for (const c of cases) assert.equal(fieldText({ fields: c.fields }, 'x'), c.want, c.name);
  assert.equal(fieldText(null, 'x'), '', 'no sheet');
});

test('labels of well-known fields, the name itself otherwise', () => {
  assert.equal(fieldLabel('tc'), 'TC kimlik / tel');
  assert.equal(fieldLabel('ingilizce_23'), 'İngilizce (2-3)');
  assert.equal(fieldLabel('Tc'), 'Tc');
  assert.equal(fieldLabel('toString'), 'toString');
});

test('identity numbers by their check digits', () => {
  const cases = [
    ['10000000146', true],
    ['10000000147', false],
    ['01234567890', false],
    ['1000000014', false],
    ['1000000014a', false],
    ['100000001466', false],
    ['', false],
  ];
  for (const [text, want] of cases) assert.equal(tcNumberValid(text), want, text);
});

test('issue cells: double marks and doubtful cells, in field and cell order', () => {
  const s = { fields: [field('a', ['1', '*', '?2']), field('b', ['?', 'C', '*'], 'answers')] };
  assert.deepEqual(issueCells(s).map((i) => [i.field, i.cell.index, i.kind]),
    [['a', 2, 'multi'], ['a', 3, 'doubtful'], ['b', 1, 'doubtful'], ['b', 3, 'multi']]);
  // Their count, as the page list counts them, also for sheets edited by hand.
  const cases = [
    [s, 4],
    [{ fields: [field('a', ['1', 'B'])] }, 0],
    [{ fields: [null, { name: 'x', cells: 'bozuk' }, { name: 'y', cells: [null, { status: 'multi' }, 3] }] }, 1],
    [{ fields: 'bozuk' }, 0],
    [null, 0],
  ];
  for (const [sheet, count] of cases) {
    assert.equal(issueCount(sheet), count, JSON.stringify(sheet));
    assert.equal(issueCount(sheet), issueCells(sheet).length);
  }
});

test('sheet warnings', () => {
  const mark = 'Kenardaki zamanlama işaretlerinden 2 tanesi okunamadı: kağıt eğik girmiş ya da kenarı kesik olabilir. Cevapları taramayla karşılaştırın ya da kağıdı düz koyup yeniden tarayın';
  const cases = [
    { name: 'complete', sheet: sheet(), want: [] },
    { name: 'marks missing', sheet: sheet({ expected: 20, matched: 18 }), want: [mark] },
    { name: 'older record without marks_expected', sheet: sheet({ expected: 0, matched: 15 }), want: [] },
    { name: 'no name field, no tc field', sheet: sheet({ name: null, tc: null }),
      want: ['Ad soyad kodlanmamış', 'TC kimlik / telefon kodlanmamış'] },
    { name: 'blank booklet and session', sheet: sheet({ extra: [field('kitapcik', [null]), field('oturum', [null])] }),
      want: ['Kitapçık türü işaretlenmemiş', 'Oturum işaretlenmemiş'] },
    { name: 'booklet marked', sheet: sheet({ extra: [field('kitapcik', ['A'])] }), want: [] },
    { name: 'bad check digit', sheet: sheet({ tc: '10000000147' }), want: ['TC kimlik numarası geçersiz (kontrol hanesi tutmuyor)'] },
    { name: 'phone number', sheet: sheet({ tc: '01234567890' }), want: [] },
    { name: 'ten digits', sheet: sheet({ tc: '1234567890' }), want: [] },
    { name: 'a double mark in the number', sheet: sheet({ tc: '1000000014*' }), want: ['TC kimlik numarası geçersiz (kontrol hanesi tutmuyor)'] },
    { name: 'no answers', sheet: sheet({ answers: [null, null] }), want: ['Hiç cevap okunmadı'] },
    { name: 'one answer', sheet: sheet({ answers: [null, 'D'] }), want: [] },
  ];
  for (const c of cases) assert.deepEqual(sheetWarnings(c.sheet), c.want, c.name);
});

test('duplicates point to the first sheet of their key', () => {
  const same = () => sheet({ tc: '10000000146', name: 'A' });
  const cases = [
    { name: 'three of one number', sheets: [same(), same(), same()], want: [[1, 0], [2, 0]] },
    { name: 'ten digits serve as key', sheets: [sheet({ tc: '1234567890', name: 'X' }), sheet({ tc: '1234567890', name: 'Y' })], want: [[1, 0]] },
    { name: 'nine digits: the name decides', sheets: [sheet({ tc: '123456789', name: 'X' }), sheet({ tc: '123456780', name: 'X' })], want: [[1, 0]] },
    { name: 'names differ in case', sheets: [sheet({ tc: null, name: 'ALİ' }), sheet({ tc: null, name: 'Ali' })], want: [] },
    { name: 'no key at all', sheets: [sheet({ tc: null, name: null }), sheet({ tc: null, name: null })], want: [] },
  ];
  for (const c of cases) assert.deepEqual([...findDuplicates(c.sheets)], c.want, c.name);
});
