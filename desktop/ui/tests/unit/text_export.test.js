import assert from 'node:assert/strict';
import { test } from 'node:test';
import { RULER, exportPaths, exportSource, formGroups, previewGroup, profileSelectors, profileIndex } from '../../src/text_export.js';
import { form, row } from './sheets.js';

const two = [{ name: 'Okul', notes: ['a'], line_width: 40 }, { name: 'Genel', notes: ['b', 'c'], line_width: 60 }];
const forms = [form({ id: 'f1', name: 'Bir', profiles: two }), form({ id: 'f2', name: 'İki' }),
  form({ id: 'f3', name: 'Üç', profiles: two })];

test('read rows grouped by form in order of first appearance', () => {
  const rows = [row(1, {}, [], 'f2'), row(2, {}, [], 'f1'), { ...row(3, {}, [], 'f1'), sheet: null }, row(4, {}, [], 'f2')];
  const groups = formGroups(rows);
  assert.deepEqual(groups.map((g) => [g.form, g.sheets.length, g.pages]), [['f2', 2, [1, 4]], ['f1', 1, [2]]]);
  assert.deepEqual(exportPaths('/home/a', 'Sınav', groups), ['/home/a/Sınav-f2.txt', '/home/a/Sınav-f1.txt']);
});

test('the profile in use falls back to the first when the choice no longer fits', () => {
  const cases = [[{ f1: 1 }, 'f1', 1], [{ f1: 2 }, 'f1', 0], [{}, 'f1', 0], [{ f2: 1 }, 'f2', 0], [{ x: 0 }, 'x', 0],
    [{ f1: -1 }, 'f1', 0], [{ f1: '1' }, 'f1', 0]];
  for (const [choices, id, want] of cases) assert.equal(profileIndex(choices, forms, id), want, JSON.stringify(choices));
});

test('profile selectors only for forms with several profiles', () => {
  const name = (id) => forms.find((f) => f.id === id)?.name ?? id;
  const one = profileSelectors([{ form: 'f2' }, { form: 'f1' }], forms, name);
  assert.deepEqual(one.map((s) => [s.form.id, s.label, s.hint]), [['f1', 'Format', 'Bir için çıktı formatı']]);
  const both = profileSelectors([{ form: 'f3' }, { form: 'f1' }], forms, name);
  assert.deepEqual(both.map((s) => s.label), ['Üç:', 'Bir:']);
  assert.deepEqual(profileSelectors([{ form: 'f2' }, { form: 'zz' }], forms, name), []);
});

test('preview groups: heading, lines without trailing blanks, the profile notes', () => {
  assert.deepEqual(previewGroup(forms, { f1: 1 }, 'f1', ['AB  ', ' C\t']),
    { heading: 'Bir — Genel', lines: ['AB', ' C'], notes: ['b', 'c'] });
  assert.deepEqual(previewGroup(forms, {}, 'yok', ['x']), { heading: 'yok — ', lines: ['x'], notes: [] });
  assert.deepEqual(RULER.map((line) => line.length), [61, 70]);
});

test('an export names a stored job\'s pages, and sends the sheets only without a job', () => {
  const group = { form: 'f1', sheets: [{ fields: [] }], pages: [7] };
  const cases = [
    ['12', { job: '12', pages: [7] }],
    [null, { sheets: [{ fields: [], stored: true }] }],
    ['', { sheets: [{ fields: [], stored: true }] }],
  ];
  for (const [jobId, want] of cases) {
    assert.deepEqual(exportSource(jobId, group, (sheet) => ({ ...sheet, stored: true })), want, String(jobId));
  }
});
