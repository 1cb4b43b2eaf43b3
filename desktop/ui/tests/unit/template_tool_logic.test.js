// The template tool view's decisions, apart from the screen.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  isReady,
  defaultProfile, detectGrid, expectedValueCount, exportProfile, fieldAt, formSpec, frameRect, guessField, isClick,
  openingZoom, packageFileName, presetValues, readDraft, splitValues, trialCells, writeDraft, zoomIn, zoomOut,
} from '../../src/template_tool_logic.js';

// A grid of rings `pitch` apart, rows of the given sizes.
function rings(rowSizes, pitch = 50, r = 10) {
  return rowSizes.flatMap((size, row) => Array.from({ length: size }, (_, col) => [100 + col * pitch, 100 + row * pitch, r]));
}

test('detect_grid counts rows and columns and drops short rows', () => {
  const cases = [
    { rows: [4, 4, 4, 4, 4, 4, 4, 4, 4, 4], expected: { rows: 10, cols: 4, count: 40 } },
    { rows: [8, 8, 8, 2], expected: { rows: 3, cols: 8, count: 26 } },
    { rows: [1, 1, 1], expected: { rows: 3, cols: 1, count: 3 } },
    { rows: [], expected: { rows: 0, cols: 0, count: 0 } },
  ];
  for (const { rows, expected } of cases) assert.deepEqual(detectGrid(rings(rows), [0, 0, 5000, 5000], 10), expected);
  // Only centres inside the frame, edges included.
  assert.deepEqual(detectGrid(rings([4, 4]), [100, 100, 150, 100], 10), { rows: 1, cols: 2, count: 2 });
  // A ring a little off its row's line stays in it.
  assert.deepEqual(detectGrid([[100, 100, 10], [150, 106, 10], [200, 95, 10]], [0, 0, 500, 500], 10),
    { rows: 1, cols: 3, count: 3 });
});

test('guess_field names and fills a grid by its shape', () => {
  const answers = { kind: 'answers' };
  const cases = [
    [10, 4, [], { name: 'numara1', kind: 'columns', values: [...'0123456789'] }],
    [20, 5, [{ kind: 'columns' }], { name: 'ders1', kind: 'answers', values: [...'ABCDE'] }],
    [20, 5, [answers, answers], { name: 'ders3', kind: 'answers', values: [...'ABCDE'] }],
    [1, 4, [{}, {}], { name: 'secim3', kind: 'choice', values: [...'ABCD'] }],
    [1, 12, [], { name: 'secim1', kind: 'choice', values: [...'ABCDEFGHIJ', '11', '12'] }],
    [9, 1, [], { name: 'secim1', kind: 'choice', values: [...'ABCDEFGHI'] }],
    [29, 20, [], { name: 'ad_soyad', kind: 'columns' }],
    [4, 8, [{}], { name: 'alan2', kind: 'columns', values: ['0', '1', '2', '3'] }],
  ];
  for (const [rows, cols, fields, expected] of cases) {
    const field = guessField(rows, cols, fields);
    assert.equal(field.rows, rows);
    assert.equal(field.cols, cols);
    assert.equal(field.first_question, 1);
    for (const [key, value] of Object.entries(expected)) assert.deepEqual(field[key], value, `${rows}x${cols} ${key}`);
  }
  assert.equal(guessField(29, 20, []).values.length, 29);
});

test('value counts and presets', () => {
  assert.equal(expectedValueCount({ kind: 'columns', rows: 10, cols: 4 }), 10);
  assert.equal(expectedValueCount({ kind: 'answers', rows: 20, cols: 5 }), 5);
  assert.equal(expectedValueCount({ kind: 'choice', rows: 3, cols: 4 }), 12);
  assert.deepEqual(presetValues('abc', 12), [...'ABCDEFGH']);
  assert.deepEqual(presetValues('num', 3), ['1', '2', '3']);
  assert.equal(presetValues('tr', 3).length, 29);
  assert.deepEqual(presetValues('digits', 2), [...'0123456789']);
  assert.deepEqual(splitValues(' A, B,,C ,'), ['A', 'B', 'C']);
});

test('default_profile lays the fields side by side', () => {
  const fields = [
    { name: 'ad_soyad', kind: 'columns', rows: 29, cols: 20 },
    { name: 'ogrenci_no', kind: 'columns', rows: 10, cols: 4 },
    { name: 'kitapcik', kind: 'choice', rows: 1, cols: 2 },
  ];
  assert.deepEqual(defaultProfile(fields, 'LGS Deneme'), {
    name: 'LGS Deneme TXT', line_width: 25, encoding: 'windows-1254', crlf: true, blank: ' ', multi: '*',
    columns: [{ field: 'ad_soyad', start: 0, width: 20 }, { field: 'ogrenci_no', start: 20, width: 4 },
      { field: 'kitapcik', start: 24, width: 1 }],
    notes: ['Ad soyad 1-20, Öğrenci no 21-24, Kitapçık 25-25'],
  });
  assert.equal(defaultProfile([], '').name, 'Form TXT');
  assert.equal(exportProfile('{"name":"x"', fields, 'A').name, 'A TXT', 'a text that does not parse is not used');
  assert.deepEqual(exportProfile('{"name":"x"}', fields, 'A'), { name: 'x' });
});

test('frames, clicks, zoom and names', () => {
  assert.deepEqual(frameRect([300.6, 50.2], [10.4, 62.7]), [10, 50, 301, 63]);
  assert.equal(isClick([0, 0, 300, 12]), true);
  assert.equal(isClick([0, 0, 20, 20]), false);
  const fields = [{ rect: [0, 0, 100, 100] }, { rect: [10, 10, 50, 50] }, { rect: [10, 10, 50, 50] }];
  assert.equal(fieldAt(fields, [50, 50]), 1, 'the smallest, the first on a tie, edges included');
  assert.equal(fieldAt(fields, [500, 50]), -1);
  assert.equal(Math.round(openingZoom(3508) * 100), 26);
  assert.equal(openingZoom(1754), 0.5);
  assert.equal(zoomOut(openingZoom(7000)), 0.15);
  assert.equal(zoomIn(1.9), 2);
  assert.equal(packageFileName({ id: '', version: 2 }), 'form-v2.json');
  assert.equal(packageFileName({ id: 'a-b', version: 1 }), 'a-b-v1.json');
  assert.deepEqual(formSpec([], { id: '', name: '' }), { id: 'taslak', name: 'Taslak', fields: [] });
  assert.equal(trialCells({ cells: [{ status: 'ok', value: 'A' }, { status: 'multi', value: null }, { status: 'blank', value: null }] }), 'A*·');
  assert.equal(trialCells({ cells: [] }), '—');
});

test('the draft survives a round trip; a broken one counts as none', () => {
  const store = new Map();
  const storage = { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => store.set(k, v) };
  const field = { name: 'a', kind: 'choice', rect: [1, 2, 3, 4], rows: 1, cols: 2, values: ['A', 'B'], first_question: 1 };
  writeDraft(storage, [field, { name: 'bozuk' }], { id: 'x', name: 'X', publisher: '', version: 3 });
  assert.deepEqual(readDraft(storage), { fields: [field], meta: { id: 'x', name: 'X', publisher: '', version: 3 } });
  store.set('kavrin-sablon-taslak', '{');
  assert.equal(readDraft(storage), null);
  assert.equal(readDraft({ getItem: () => { throw new Error('kapalı'); } }), null);
  writeDraft({ setItem: () => { throw new Error('dolu'); } }, [], {});
});

test('the package commands wait for the build of the definition on screen', () => {
  const analysis = { width: 2480, height: 3508 };
  const fields = [{ name: 'ders1' }];
  const built = (definition, errors = []) => ({ fields: [], errors, definition });
  const cases = [
    ['the build of what is shown', analysis, fields, built('B'), 'B', true],
    ['a build still on its way (a frame drawn a moment ago)', analysis, fields, built('A'), 'B', false],
    ['the build of what is shown, with a field that does not fit', analysis, fields, built('B', [{ name: 'ders1' }]), 'B', false],
    ['no build yet', analysis, fields, null, 'B', false],
    ['no blank form', null, fields, built('B'), 'B', false],
    ['no field', analysis, [], built('B'), 'B', false],
  ];
  for (const [name, a, f, build, definition, ready] of cases) assert.equal(isReady(a, f, build, definition), ready, name);
});

test('a stored draft keeps only the metadata members the page writes, each of its own type', () => {
  const storage = {
    getItem: () => JSON.stringify({ fields: [], meta: { id: 'x', name: 7, version: '3', __proto__x: 1, extra: 'y' } }),
  };
  assert.deepEqual(readDraft(storage), { fields: [], meta: { id: 'x', name: '', publisher: '', version: 1 } });
});
