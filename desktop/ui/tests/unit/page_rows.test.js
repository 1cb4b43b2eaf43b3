import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fieldText, issueCount } from '../../src/sheet_checks.js';
import {
  correctedRow, finishedMessage, importable, interruptedSessionMessage, listedField, listedRow, pageCounts, pageRow, removalQuestion, removalSubject, rowState,
  storedPage, withMeasures,
} from '../../src/page_rows.js';

const cell = (index, value, status = value === null ? 'blank' : 'ok') => ({ index, value, status, scores: [1], region: [0, 0, 1, 1] });
const named = (name, tc, extra = []) => ({
  fields: [
    { name: 'ad_soyad', kind: 'columns', cells: [...name].map((c, i) => cell(i + 1, c)) },
    { name: 'tc', kind: 'columns', cells: [...tc].map((c, i) => cell(i + 1, c)) },
    { name: 'cevaplar', kind: 'answers', cells: [cell(1, 'A'), ...extra] },
  ],
  marks_expected: 0,
  marks_matched: 0,
});
const row = (page, sheet, error = null) => pageRow({ session: '7', page, image: `/x/sayfa-00${page}.jpg`, control: null,
  form: 'kavrin-40', form_confident: true, sheet, error, unknown: 1 }, []);

test('rows carry a key and lose it again when stored', () => {
  const r = pageRow({ session: '12', page: 3, sheet: null, error: 'okunamadı' }, ['a:1', 5]);
  assert.equal(r.key, '12-3');
  assert.deepEqual(r.edited, ['a:1']);
  assert.equal('key' in storedPage(r), false);
  assert.deepEqual(pageRow({ session: '1', page: 1, sheet: 'bozuk' }, undefined).sheet, null);
});

// The list gives each field's cells as columns; the rows hold them as the
// cells of a stored page, in the list's order.
test('a listed field\'s columns are made its cells again', () => {
  const cases = [
    { name: 'every status', field: { first: 1, values: ['A', null, 'C', ''], statuses: 'obmd' },
      cells: [[1, 'A', 'ok'], [2, null, 'blank'], [3, 'C', 'multi'], [4, '', 'doubtful']] },
    { name: 'empty values and no value', field: { first: 0, values: ['', null, ''], statuses: 'dbd' },
      cells: [[0, '', 'doubtful'], [1, null, 'blank'], [2, '', 'doubtful']] },
    { name: 'values of several characters', field: { first: 21, values: ['AB', 'ABCDE', '12'], statuses: 'mmo' },
      cells: [[21, 'AB', 'multi'], [22, 'ABCDE', 'multi'], [23, '12', 'ok']] },
    { name: 'Turkish letters', field: { first: 1, values: ['Ş', 'İ', 'ğ', 'ÇÖÜ', 'ı'], statuses: 'oooom' },
      cells: [[1, 'Ş', 'ok'], [2, 'İ', 'ok'], [3, 'ğ', 'ok'], [4, 'ÇÖÜ', 'ok'], [5, 'ı', 'multi']] },
    { name: 'indices that do not run one by one', field: { indices: [5, 3, 3], values: ['A', 'B', null], statuses: 'omb' },
      cells: [[5, 'A', 'ok'], [3, 'B', 'multi'], [3, null, 'blank']] },
    { name: 'no cells', field: { first: 0, values: [], statuses: '' }, cells: [] },
  ];
  for (const c of cases) {
    const field = listedField({ name: 'cevaplar', kind: 'answers', ...c.field });
    assert.deepEqual(field, { name: 'cevaplar', kind: 'answers',
      cells: c.cells.map(([index, value, status]) => ({ index, value, status })) }, c.name);
  }
  const withCells = { name: 'ad', kind: 'columns', cells: [{ index: 1, value: 'A', status: 'ok' }] };
  assert.equal(listedField(withCells), withCells, 'a field with cells of its own stays');

  const listed = listedRow({ session: '7', page: 2, sheet: { threshold: 30, fields: [
    { name: 'ad', kind: 'columns', first: 1, values: ['Ö', 'Z'], statuses: 'ob' }] }, error: null, edited: [] });
  assert.deepEqual(listed.sheet, { threshold: 30, fields: [{ name: 'ad', kind: 'columns',
    cells: [{ index: 1, value: 'Ö', status: 'ok' }, { index: 2, value: 'Z', status: 'blank' }] }] });
  assert.equal(listed.measured, false);
});

// A listed row's cells are made only when read; the texts and counts over a
// whole job read its columns instead. Every reader must see what it sees in
// the same row with its cells made at once.
test('a listed row reads as the same row with its cells made', () => {
  const column = (name, kind, first, values, statuses) => ({ name, kind, first, values, statuses });
  const cases = [
    { name: 'a plain sheet', fields: [column('ad_soyad', 'columns', 1, ['A', 'L', null, 'İ', null], 'oobob'),
      column('tc', 'columns', 1, [...'10000000146'], 'ooooooooooo'), column('ders1', 'answers', 1, ['A', 'B', null], 'oob')] },
    { name: 'double and doubtful marks', fields: [column('ad_soyad', 'columns', 1, ['A', 'Ş', 'E'], 'omd'),
      column('ders1', 'answers', 1, ['AB', '', null, 'C'], 'mdbm')] },
    { name: 'values that are no letters', fields: [column('ad_soyad', 'columns', 1, [7, null, 'K', {}], 'oxoo'),
      column('tc', 'columns', 1, [' ', '1'], 'oo')] },
    { name: 'fewer letters than values', fields: [column('ad_soyad', 'columns', 1, ['A', 'B', 'C'], 'm'),
      column('ders1', 'answers', 1, ['D', 'E'], 42)] },
    { name: 'more letters than values', fields: [column('ders1', 'answers', 1, ['A'], 'omdm')] },
    { name: 'a name field twice, the first one counts', fields: [column('ad_soyad', 'columns', 1, ['X'], 'o'),
      column('ad_soyad', 'columns', 1, ['Y'], 'o')] },
    { name: 'a field with cells of its own among listed ones', fields: [
      { name: 'ad_soyad', kind: 'columns', cells: [{ index: 1, value: 'Z', status: 'multi' }] },
      column('ders1', 'answers', 1, ['A', 'B'], 'dm')] },
    { name: 'no sheet fields', fields: [] },
  ];
  const record = (page, fields) => ({ session: '7', page, image: `/x/sayfa-00${page}.jpg`, form: 'kavrin-40',
    sheet: { threshold: 30, marks_expected: 4, marks_matched: 4, fields }, error: null, edited: [] });
  for (const c of cases) {
    const listed = () => [listedRow(record(1, c.fields)), listedRow(record(2, c.fields))];
    // The same rows with every cell made before anything reads them.
    const made = listed().map((row) => ({ ...row, sheet: { ...row.sheet, fields: row.sheet.fields.map((f) => ({ ...f })) } }));
    const rows = listed();
    for (const name of ['ad_soyad', 'tc', 'ders1']) {
      assert.equal(fieldText(rows[0].sheet, name), fieldText(made[0].sheet, name), `${c.name}: text of ${name}`);
    }
    assert.equal(issueCount(rows[0].sheet), issueCount(made[0].sheet), `${c.name}: cells to check`);
    assert.deepEqual(pageCounts(rows), pageCounts(made), `${c.name}: counts`);
    assert.deepEqual(rowState(rows[1], undefined), rowState(made[1], undefined), `${c.name}: state`);
    assert.equal(JSON.stringify(storedPage(rows[0])), JSON.stringify(storedPage(made[0])), `${c.name}: stored`);
    assert.deepEqual(rows[0].sheet, made[0].sheet, `${c.name}: sheet`);
  }

  // A correction copies the field with other cells: its texts and counts are the correction's.
  const listed = listedRow(record(1, [column('ad_soyad', 'columns', 1, ['A', 'B'], 'mo'), column('ders1', 'answers', 1, ['A'], 'd')]));
  const corrected = correctedRow(correctedRow(listed, 'ad_soyad', 1, 'K'), 'ders1', 1, 'C');
  assert.equal(fieldText(corrected.sheet, 'ad_soyad'), 'KB');
  assert.equal(issueCount(corrected.sheet), 0);
  assert.equal(fieldText(listed.sheet, 'ad_soyad'), '*B', 'the listed row itself is left as it was');
});

// A job's page list comes without the cells' measures; the page's whole
// record gives them back to the cells that lack them, by field name and index.
test('a listed row lacks its measures until the whole record gives them back', () => {
  const bare = (index, value, status = value === null ? 'blank' : 'ok') => ({ index, value, status, scores: [], region: null });
  const measured = (index, value, scores, region) => ({ ...bare(index, value), scores, region });
  const record = (fields) => ({ session: '7', page: 2, image: '/x/sayfa-002.jpg', control: null, form: 'kavrin-40',
    form_confident: true, sheet: { threshold: 30, fields }, error: null, edited: ['cevaplar:1'] });
  const whole = record([
    { name: 'ad_soyad', kind: 'columns', cells: [measured(1, 'A', [190, -1], [1, 2, 3, 4])] },
    { name: 'cevaplar', kind: 'answers', cells: [measured(1, 'B', [-2, 180], [5, 6, 7, 8]), measured(2, null, [-1], [9, 10, 11, 12])] },
    { name: 'cevaplar', kind: 'answers', cells: [measured(1, 'E', [99], [0, 0, 0, 0])] },
  ]);
  const light = record([
    { name: 'ad_soyad', kind: 'columns', cells: [bare(1, 'A')] },
    { name: 'cevaplar', kind: 'answers', cells: [bare(1, 'B'), bare(2, null)] },
  ]);

  const listed = listedRow(light);
  assert.equal(listed.measured, false);
  assert.equal(listed.key, '7-2');
  assert.deepEqual(listed.edited, ['cevaplar:1']);
  assert.equal(listedRow({ ...light, sheet: null, error: 'okunamadı' }).measured, undefined);
  const stored = storedPage(listed);
  assert.equal('measured' in stored, false);
  assert.equal('key' in stored, false);

  // A correction made before the record came stays; cells take the first field's measures of their index.
  const corrected = correctedRow(listed, 'cevaplar', 1, 'D');
  const given = withMeasures(corrected, whole);
  assert.equal('measured' in given, false);
  assert.deepEqual(given.sheet.fields.map((f) => f.cells), [
    [measured(1, 'A', [190, -1], [1, 2, 3, 4])],
    [measured(1, 'D', [-2, 180], [5, 6, 7, 8]), measured(2, null, [-1], [9, 10, 11, 12])],
  ]);
  assert.deepEqual(given.edited, ['cevaplar:1']);
  assert.equal(given.sheet.threshold, 30);

  const cases = [
    { name: 'a cell with measures of its own keeps them',
      cells: [measured(1, 'B', [7], null)], expect: [measured(1, 'B', [7], null)] },
    { name: 'a cell with only a region keeps it', cells: [measured(2, null, [], [4, 3, 2, 1])],
      expect: [measured(2, null, [], [4, 3, 2, 1])] },
    { name: 'an index the record does not hold', cells: [bare(9, 'A')], expect: [bare(9, 'A')] },
  ];
  for (const c of cases) {
    const row = listedRow(record([{ name: 'cevaplar', kind: 'answers', cells: c.cells }]));
    assert.deepEqual(withMeasures(row, whole).sheet.fields[0].cells, c.expect, c.name);
  }
  // A record without a sheet gives nothing and the row is no longer waiting.
  const unread = withMeasures(listed, { ...whole, sheet: null });
  assert.equal('measured' in unread, false);
  assert.deepEqual(unread.sheet, listed.sheet);
});

// The list's cells come as {index, value, status}; the program reads back
// stored pages whose every cell has scores and a region, and keeps the page
// file's measures for a cell sent with none.
test('a row is stored with every cell complete, whatever its list left out', () => {
  const stored = (cells, sheet = { threshold: 30, fields: [{ name: 'cevaplar', kind: 'answers', cells }] }) =>
    storedPage(listedRow({ session: '7', page: 2, image: '/x/sayfa-002.jpg', form: 'kavrin-40', sheet, error: null,
      edited: [] })).sheet;
  const cases = [
    { name: 'a cell of the list', cells: [{ index: 1, value: 'A', status: 'ok' }],
      expect: [{ index: 1, value: 'A', status: 'ok', scores: [], region: null }] },
    { name: 'a cell with its scores only', cells: [{ index: 2, value: null, status: 'blank', scores: [3, 4] }],
      expect: [{ index: 2, value: null, status: 'blank', scores: [3, 4], region: null }] },
    { name: 'a cell with its region only', cells: [{ index: 3, value: 'C', status: 'multi', region: [1, 2, 3, 4] }],
      expect: [{ index: 3, value: 'C', status: 'multi', scores: [], region: [1, 2, 3, 4] }] },
    { name: 'a measured cell', cells: [{ index: 4, value: 'D', status: 'ok', scores: [9], region: [5, 6, 7, 8] }],
      expect: [{ index: 4, value: 'D', status: 'ok', scores: [9], region: [5, 6, 7, 8] }] },
    { name: 'a cell without a region but with its member', cells: [{ index: 5, value: null, status: 'blank', scores: [], region: null }],
      expect: [{ index: 5, value: null, status: 'blank', scores: [], region: null }] },
    { name: 'a hand-edited list keeps what is no cell', cells: [7, { index: 6, value: 'E', status: 'ok' }],
      expect: [7, { index: 6, value: 'E', status: 'ok', scores: [], region: null }] },
  ];
  for (const c of cases) assert.deepEqual(stored(c.cells).fields[0].cells, c.expect, c.name);

  // Several fields: each cell is completed in its own field, the rest of the sheet is kept.
  const sheet = { threshold: 30, marks_found: 8, fields: [
    { name: 'ad_soyad', kind: 'columns', cells: [{ index: 1, value: 'A', status: 'ok' }] },
    { name: 'bozuk' },
    { name: 'cevaplar', kind: 'answers', cells: [{ index: 1, value: 'B', status: 'ok', scores: [1], region: [0, 0, 1, 1] }] },
  ] };
  assert.deepEqual(stored(null, sheet), { threshold: 30, marks_found: 8, fields: [
    { name: 'ad_soyad', kind: 'columns', cells: [{ index: 1, value: 'A', status: 'ok', scores: [], region: null }] },
    { name: 'bozuk' },
    { name: 'cevaplar', kind: 'answers', cells: [{ index: 1, value: 'B', status: 'ok', scores: [1], region: [0, 0, 1, 1] }] },
  ] });
  // A row whose sheet lacks nothing, and one without a sheet, are stored as they are.
  const whole = row(1, named('AY', '1'));
  assert.equal(storedPage(whole).sheet, whole.sheet);
  assert.equal(storedPage(row(2, null, 'okunamadı')).sheet, null);
});

test('counts and states: a failed row first, then two sheets of one student', () => {
  const rows = [
    row(1, null, 'zamanlama işareti bulunamadı (3 aday)'),
    row(2, named('AY', '10000000146')),
    row(3, named('AY', '10000000146', [cell(2, null, 'multi')])),
    row(4, named('BO', '12345678901', [cell(2, 'B', 'doubtful')])),
  ];
  const counts = pageCounts(rows);
  assert.deepEqual({ ...counts, repeats: [...counts.repeats] },
    { read: 3, issues: 2, failed: 1, repeated: 1, repeats: [['7-3', 2]] });
  assert.deepEqual(rowState(rows[2], counts.repeats.get('7-3')), { kind: 'err', text: 'Tekrar (2. ile aynı)' });
  assert.deepEqual(rowState(rows[1], undefined), { kind: 'ok', text: 'Tamam' });
  assert.deepEqual(rowState(rows[3], undefined), { kind: 'warn', text: '1 kontrol' });
  assert.deepEqual(rowState(row(5, named('', '10000000146')), undefined), { kind: 'note', text: '1 uyarı' });
});

test('deletion texts', () => {
  const rows = [row(1, named('  ALİ  ', '1')), row(2, null, 'hata'), row(3, named('', '1'))];
  const cases = [
    { keys: ['7-1'], subject: '"ALİ" kağıdı', all: false },
    { keys: ['7-2'], subject: '"2. kağıt" kağıdı', all: false },
    { keys: ['7-3'], subject: '"3. kağıt" kağıdı', all: false },
    { keys: ['7-3', '7-1', '7-2'], subject: '3 kağıt', all: true },
  ];
  for (const c of cases) {
    const got = removalSubject(rows, c.keys);
    assert.deepEqual([got.subject, got.all], [c.subject, c.all], c.keys.join());
  }
  assert.equal(removalQuestion('2 kağıt', true),
    '2 kağıt ve taranmış görüntüsü bu sınavdan silinsin mi? Bu geri alınamaz. Sınavda başka kağıt kalmadığı için sınav da listeden kalkar.');
});

test('the message of a finished session', () => {
  const cases = [
    { f: { pages: 3, error: null, notes: [], warnings: [] }, want: { kind: 'info', text: '3 kağıt okundu.' } },
    { f: { pages: 2, error: null, notes: ['a.pdf: 1 boş sayfa atlandı'], warnings: [] },
      want: { kind: 'info', text: '2 kağıt okundu. a.pdf: 1 boş sayfa atlandı.' } },
    { f: { pages: 2, error: null, notes: ['n'], warnings: ['w1', 'w2'] }, want: { kind: 'error', text: '2 kağıt okundu. n. w1. w2.' } },
    { f: { pages: 1, error: 'İçe aktarma iptal edildi.', notes: [], warnings: ['w'] }, want: { kind: 'error', text: 'İçe aktarma iptal edildi. w.' } },
  ];
  for (const c of cases) assert.deepEqual(finishedMessage(c.f), c.want, JSON.stringify(c.f));
});

test('the message of a job whose last session stopped half way', () => {
  const cases = [
    { s: undefined, want: null },
    { s: { source: 'adf', started_at: 1, pages: 12 },
      want: { kind: 'error', text: 'Bu sınavın son taraması yarıda kaldı: 12 kağıt kaydedildi. Eksik kağıtları yeniden tarayabilirsiniz.' } },
    { s: { source: 'import', started_at: 1, pages: 0 },
      want: { kind: 'error', text: 'Bu sınavın son içe aktarması yarıda kaldı: 0 kağıt kaydedildi. Alınmayan dosyaları yeniden içe aktarabilirsiniz.' } },
    { s: { source: 'pdf', started_at: 1, pages: 9 },
      want: { kind: 'error', text: 'Bu sınavın son içe aktarması yarıda kaldı: 9 kağıt kaydedildi. Alınmayan dosyaları yeniden içe aktarabilirsiniz.' } },
  ];
  for (const c of cases) assert.deepEqual(interruptedSessionMessage(c.s), c.want, JSON.stringify(c.s));
});

test('a correction sets one cell and enters it in edited once', () => {
  const r = row(1, named('A', '1', [cell(2, null, 'multi')]));
  const once = correctedRow(r, 'cevaplar', 2, 'C');
  const twice = correctedRow(once, 'cevaplar', 2, null);
  assert.deepEqual(once.sheet.fields[2].cells[1], { index: 2, value: 'C', status: 'ok', scores: [1], region: [0, 0, 1, 1] });
  assert.deepEqual(twice.sheet.fields[2].cells[1].status, 'blank');
  assert.deepEqual(twice.edited, ['cevaplar:2']);
  assert.equal(r.sheet.fields[2].cells[1].status, 'multi', 'the old row stays as it was');
  assert.deepEqual(correctedRow(r, 'cevaplar', 1, 'A').edited, ['cevaplar:1'], 'the same value still counts');
});

test('only PDF, JPG and PNG files are imported', () => {
  const cases = [['a.PDF', true], ['b.jpeg', true], ['c.Jpg', true], ['d.png', true], ['e.txt', false], ['pdf', false], ['f.pdf.txt', false]];
  for (const [path, want] of cases) assert.equal(importable(path), want, path);
});

test('records edited by hand give rows, not failures', () => {
  const odd = [
    { fields: 'bozuk' },
    { fields: [null, 3, { name: 'ad_soyad', cells: 'x' }] },
    { fields: [{ name: 'tc', cells: [null, { index: 1, value: 5, status: 'ok' }] }], marks_expected: 'on' },
    {},
  ];
  const rows = odd.map((sheet, i) => pageRow({ session: '9', page: i + 1, sheet, error: null, extra: { bilinmeyen: true } }, null));
  const counts = pageCounts(rows);
  assert.equal(counts.read, 4);
  for (const r of rows) assert.equal(typeof rowState(r, counts.repeats.get(r.key)).text, 'string');
  assert.equal(correctedRow(rows[1], 'ad_soyad', 1, 'A').edited.length, 1);
});
