// The scan screen replayed: the user's choices, the program's replies and its
// events in the orders they come in, and what the screen then shows.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { INITIAL_SCAN_SCREEN, cellCorrection, rereadForm, rereadToSend, scanScreenReducer } from '../../src/scan_screen_state.js';

const cell = (index, value, status = value === null ? 'blank' : 'ok') => ({ index, value, status, scores: [1], region: [0, 0, 1, 1] });
const sheet = (answer) => ({ fields: [{ name: 'cevaplar', kind: 'answers', cells: [cell(1, answer), cell(2, null, 'multi')] }] });
const page = (session, number, answer = 'A') =>
  ({ session, page: number, image: `/j/${session}/sayfa-00${number}.jpg`, form: 'kavrin-40', sheet: sheet(answer), error: null });
const failedPage = (session, number) => ({ ...page(session, number), sheet: null, error: 'zamanlama işareti bulunamadı' });
const job = (id, pages = 0, name = `Sınav ${id}`) => ({ id, name, pages });

const read = (result) => ({ type: 'pageRead', result });
const opened = (id, pages, tab) => ({ type: 'jobOpened', opened: { job: job(id, pages.length), pages }, tab });
const started = (summary, append = false) => ({ type: 'sessionStarted', summary, append });
const listed = (session, ...jobs) => ({ type: 'jobsListed', session, jobs });
const removed = (keys, all, summary) => ({ type: 'pagesRemoved', keys, all, summary });
const chose = (type, member, value) => ({ type, [member]: value });

const replay = (actions, from = INITIAL_SCAN_SCREEN) => actions.reduce(scanScreenReducer, from);

// What the screen shows, in short.
const shown = (state) => ({
  busy: state.busy,
  rows: state.rows.map((row) => row.key),
  active: state.active,
  selection: [...state.selection],
  job: state.job ? `${state.job.id}:${state.job.pages}` : null,
  tab: state.tab,
});

const EMPTY = { busy: false, rows: [], active: null, selection: [], job: null, tab: 'sheets' };

// A job "4" of two pages open on the sheets tab, its second row ticked and in the review panel.
const JOB_FOUR = [opened('4', [page('4', 1), page('4', 2)], 'sheets'), chose('selectionChosen', 'selection', new Set(['4-2'])),
  chose('activeChosen', 'key', '4-2')];

test('a session from its start to its end', () => {
  const cases = [
    { name: 'nothing happened', actions: [], expect: EMPTY },
    { name: 'a scan into a new job: pages come in order, the first opens in the panel',
      actions: [chose('tabChosen', 'tab', 'eval'), { type: 'sessionStarting' }, started(job('5')), read(page('5', 1)), read(failedPage('5', 2))],
      expect: { ...EMPTY, busy: true, rows: ['5-1', '5-2'], active: '5-1', job: '5:0' } },
    { name: 'the program refuses the session', actions: [{ type: 'sessionStarting' }, { type: 'sessionRefused' }], expect: EMPTY },
    { name: 'a scan into a new job while another is shown starts an empty list',
      actions: [...JOB_FOUR, { type: 'sessionStarting' }, started(job('5'))],
      expect: { busy: true, rows: [], active: null, selection: ['4-2'], job: '5:0', tab: 'sheets' } },
    { name: 'a scan into the job shown keeps its rows and the open row',
      actions: [...JOB_FOUR, { type: 'sessionStarting' }, started(job('4', 2)), read(page('4', 3))],
      expect: { busy: true, rows: ['4-1', '4-2', '4-3'], active: '4-2', selection: ['4-2'], job: '4:2', tab: 'sheets' } },
    { name: 'appending to a job picked for it keeps the rows the picker opened',
      actions: [opened('4', [page('4', 1)]), started(job('4', 1), true)],
      expect: { ...EMPTY, rows: ['4-1'], job: '4:1' } },
    { name: 'an append never empties the list, whatever job the reply names',
      actions: [opened('4', [page('4', 1)]), started(job('7', 3), true)],
      expect: { ...EMPTY, rows: ['4-1'], job: '7:3' } },
    { name: 'a page of another session than the listed one starts the list anew',
      actions: [...JOB_FOUR, read(page('6', 1))],
      expect: { ...EMPTY, rows: ['6-1'], active: '4-2', selection: ['4-2'], job: '4:2' } },
    { name: 'the end: the job shown takes its fresh summary',
      actions: [started(job('5')), read(page('5', 1)), { type: 'sessionFinished' }, listed('5', job('3', 9), job('5', 1))],
      expect: { ...EMPTY, rows: ['5-1'], active: '5-1', job: '5:1' } },
    { name: 'the end of a session that stored no page lets go of its job',
      actions: [{ type: 'sessionStarting' }, started(job('5')), { type: 'sessionFinished' }, listed('5', job('3', 9))],
      expect: EMPTY },
    { name: 'the end of a session into a job no longer shown changes nothing',
      actions: [started(job('5')), ...JOB_FOUR, { type: 'sessionFinished' }, listed('5', job('5', 2))],
      expect: { ...EMPTY, rows: ['4-1', '4-2'], active: '4-2', selection: ['4-2'], job: '4:2' } },
    { name: 'the end of another session that left nothing behind keeps the job shown',
      actions: [...JOB_FOUR, { type: 'sessionFinished' }, listed('5')],
      expect: { ...EMPTY, rows: ['4-1', '4-2'], active: '4-2', selection: ['4-2'], job: '4:2' } },
  ];
  for (const c of cases) assert.deepEqual(shown(replay(c.actions)), c.expect, c.name);
});

// A name typed for a new job whose session the program refused, or that
// ended without a page (a scanner that does not answer), waits for the next
// try; a session that starts uses it up.
test('the name of a refused session is kept for the next try', () => {
  const asked = { type: 'sessionAsked', command: 'start_scan', args: {} };
  const refused = (name) => ({ type: 'sessionRefused', name });
  const cases = [
    { name: 'nothing typed yet', actions: [], typed: '' },
    { name: 'a refused scan into a new job', actions: [asked, { type: 'pickerClosed' }, { type: 'sessionStarting' }, refused('1. deneme')], typed: '1. deneme' },
    { name: 'refused again without a new name', actions: [refused('1. deneme'), { type: 'sessionStarting' }, refused(undefined)], typed: '1. deneme' },
    { name: 'refused with another name', actions: [refused('1. deneme'), refused('2. deneme')], typed: '2. deneme' },
    { name: 'the next try starts', actions: [refused('1. deneme'), { type: 'sessionStarting' }, started(job('5'))], typed: '' },
    { name: 'a refused append to the job shown', actions: [...JOB_FOUR, { type: 'sessionStarting' }, refused(undefined)], typed: '' },
    { name: 'a scan that ended without a page took its new job along',
      actions: [{ type: 'sessionStarting' }, started(job('5', 0, '1. deneme')), { type: 'sessionFinished' }, listed('5', job('3', 9))],
      typed: '1. deneme' },
    { name: 'a scan that stored pages keeps its job', actions: [started(job('5', 0, '1. deneme')), read(page('5', 1)),
      { type: 'sessionFinished' }, listed('5', job('5', 1, '1. deneme'))], typed: '' },
  ];
  for (const c of cases) assert.equal(replay(c.actions).typedName, c.typed, c.name);
});

// The pages of an opened job lack their measures until the review panel has
// the whole record of one; only that row takes them, corrections kept.
test('an opened job\'s rows wait for their measures, one record at a time', () => {
  const bare = (p) => ({ ...p, sheet: { fields: p.sheet.fields.map((f) => ({ ...f, cells: f.cells.map((c) => ({ ...c, scores: [], region: null })) })) } });
  const state = replay([opened('4', [bare(page('4', 1)), bare(page('4', 2)), failedPage('4', 3)]), chose('activeChosen', 'key', '4-2')]);
  assert.deepEqual(state.rows.map((row) => row.measured), [false, false, undefined]);
  const corrected = cellCorrection(state, '4-2', 'cevaplar', 2, 'C');
  const after = replay([{ type: 'cellCorrected', row: corrected }, { type: 'measuresLoaded', key: '4-2', record: page('4', 2) }], state);
  assert.deepEqual(after.rows.map((row) => row.measured), [false, undefined, undefined]);
  assert.deepEqual(after.rows[1].sheet.fields[0].cells, [cell(1, 'A'), { ...cell(2, 'C'), status: 'ok' }]);
  assert.deepEqual(after.rows[1].edited, ['cevaplar:2']);
  // A record that comes again, or for a row no longer listed, changes nothing.
  const again = replay([{ type: 'measuresLoaded', key: '4-2', record: page('4', 2, 'E') }, { type: 'measuresLoaded', key: '4-9', record: page('4', 9) }], after);
  assert.deepEqual(again.rows, after.rows);
});

test('opening, renaming, deleting and closing jobs', () => {
  const cases = [
    { name: 'an opened job replaces the list and goes to the tab asked for',
      actions: [read(page('9', 1)), chose('selectionChosen', 'selection', new Set(['9-1'])), opened('4', [page('4', 1)], 'eval')],
      expect: { ...EMPTY, rows: ['4-1'], job: '4:1', tab: 'eval' } },
    { name: 'a job opened for the picker leaves the tab as it is',
      actions: [chose('tabChosen', 'tab', 'eval'), opened('4', [], undefined)],
      expect: { ...EMPTY, job: '4:0', tab: 'eval' } },
    { name: 'a rename gives the job its new summary', actions: [...JOB_FOUR, { type: 'jobRenamed', job: job('4', 2, 'Yeni') }],
      expect: { ...EMPTY, rows: ['4-1', '4-2'], active: '4-2', selection: ['4-2'], job: '4:2' } },
    { name: 'deleting the row in the panel closes the panel and clears the ticks',
      actions: [...JOB_FOUR, removed(['4-2'], false, job('4', 1))],
      expect: { ...EMPTY, rows: ['4-1'], job: '4:1' } },
    { name: 'deleting another row keeps the panel',
      actions: [...JOB_FOUR, removed(['4-1'], false, job('4', 1))],
      expect: { ...EMPTY, rows: ['4-2'], active: '4-2', job: '4:1' } },
    { name: 'deleting every row closes the job with them',
      actions: [...JOB_FOUR, chose('tabChosen', 'tab', 'eval'), removed(['4-1', '4-2'], true, null)], expect: EMPTY },
    { name: 'a new job starts from nothing', actions: [...JOB_FOUR, chose('tabChosen', 'tab', 'eval'), { type: 'jobClosed' }],
      expect: EMPTY },
  ];
  for (const c of cases) assert.deepEqual(shown(replay(c.actions)), c.expect, c.name);
  assert.equal(replay([...JOB_FOUR, { type: 'jobRenamed', job: job('4', 2, 'Yeni') }]).job.name, 'Yeni');
});

test('a session asked for without a job waits for the picker', () => {
  const args = { paths: ['/a.pdf'] };
  const cases = [
    { actions: [{ type: 'sessionAsked', command: 'import_images', args }], pending: { command: 'import_images', args } },
    { actions: [{ type: 'sessionAsked', command: 'import_images', args }, { type: 'pickerClosed' }], pending: null },
  ];
  for (const c of cases) assert.deepEqual(replay(c.actions).pending, c.pending);
});

test('ticks, tabs, settings and drags', () => {
  const tick = (key) => chose('selectionChosen', 'selection', (current) => new Set([...current, key]));
  assert.deepEqual([...replay([...JOB_FOUR, tick('4-1')]).selection], ['4-2', '4-1']);
  const cases = [
    { actions: [chose('settingsChosen', 'settings', { dpi: 200, duplex: true })], member: 'settings', value: { dpi: 200, duplex: true } },
    { actions: [], member: 'settings', value: { dpi: 300, duplex: false } },
    { actions: [chose('dragChanged', 'dragging', true)], member: 'dragging', value: true },
    { actions: [chose('dragChanged', 'dragging', true), chose('dragChanged', 'dragging', false)], member: 'dragging', value: false },
  ];
  for (const c of cases) assert.deepEqual(replay(c.actions)[c.member], c.value, JSON.stringify(c.actions));
});

test('corrections and re-reads change one row and keep its key', () => {
  const state = replay([read(page('5', 1)), read(failedPage('5', 2))]);
  assert.equal(cellCorrection(state, '5-2', 'cevaplar', 1, 'B'), null, 'a page that was not read has no cells');
  assert.equal(cellCorrection(state, '5-9', 'cevaplar', 1, 'B'), null, 'a row that is gone');

  // Two corrections in a row: the second starts from the first.
  const first = cellCorrection(state, '5-1', 'cevaplar', 2, 'C');
  const once = scanScreenReducer(state, { type: 'cellCorrected', row: first });
  const second = cellCorrection(once, '5-1', 'cevaplar', 1, null);
  const twice = scanScreenReducer(once, { type: 'cellCorrected', row: second });
  const cells = twice.rows[0].sheet.fields[0].cells.map((c) => [c.value, c.status]);
  assert.deepEqual(cells, [[null, 'blank'], ['C', 'ok']]);
  assert.deepEqual(twice.rows[0].edited, ['cevaplar:2', 'cevaplar:1']);
  assert.equal(twice.rows[1], state.rows[1], 'the other row is left as it was');

  const reread = scanScreenReducer(twice, { type: 'pageReread', key: '5-2', result: { ...page('5', 2, 'D'), page: 2 } });
  assert.deepEqual(reread.rows.map((row) => [row.key, row.sheet?.fields[0].cells[0].value ?? null]), [['5-1', null], ['5-2', 'D']]);
  assert.deepEqual(reread.rows[1].edited, [], 'a re-read page starts without corrections');
});

// Fast choices of a page's form: one reading at a time goes to the program,
// the reply to an earlier choice is dropped, and the page ends read with the
// form chosen last, whatever order the replies come in.
test('only the reply to the latest form choice is shown, and the latest is always sent', () => {
  const chosen = (form) => ({ type: 'rereadChosen', key: '5-1', form });
  const sent = (ticket) => ({ type: 'rereadSent', key: '5-1', ticket });
  const answered = (ticket, answer) => ({ type: 'pageReread', key: '5-1', ticket, result: { ...page('5', 1, answer), form: `form-${answer}` } });
  const failed = (ticket) => ({ type: 'rereadFailed', key: '5-1', ticket });
  const start = replay([read(page('5', 1))]);
  const cases = [
    ['one choice', [chosen('B'), sent(1), answered(1, 'B')], { form: 'form-B', pending: null, toSend: null }],
    ['a second choice waits for the first reply', [chosen('B'), sent(1), chosen('C')], { form: 'kavrin-40', pending: 'C', toSend: null }],
    ['the earlier reply is dropped and lets the latest go', [chosen('B'), sent(1), chosen('C'), answered(1, 'B')],
      { form: 'kavrin-40', pending: 'C', toSend: { form: 'C', ticket: 2 } }],
    ['the latest reply is shown', [chosen('B'), sent(1), chosen('C'), answered(1, 'B'), sent(2), answered(2, 'C')],
      { form: 'form-C', pending: null, toSend: null }],
    ['three choices before any reply', [chosen('B'), sent(1), chosen('C'), chosen('D'), answered(1, 'B'), sent(3), answered(3, 'D')],
      { form: 'form-D', pending: null, toSend: null }],
    ['an earlier failure lets the latest go', [chosen('B'), sent(1), chosen('C'), failed(1)],
      { form: 'kavrin-40', pending: 'C', toSend: { form: 'C', ticket: 2 } }],
    ['the latest failure ends the choice', [chosen('B'), sent(1), failed(1)], { form: 'kavrin-40', pending: null, toSend: null }],
    ['a new choice first goes out', [chosen('B')], { form: 'kavrin-40', pending: 'B', toSend: { form: 'B', ticket: 1 } }],
  ];
  for (const [name, actions, want] of cases) {
    const state = replay(actions, start);
    assert.deepEqual({ form: state.rows[0].form, pending: rereadForm(state, '5-1'), toSend: rereadToSend(state, '5-1') }, want, name);
  }
  const closed = replay([chosen('B'), { type: 'jobClosed' }], start);
  assert.deepEqual(closed.rereads, {}, 'a closed job forgets its readings');
});

test('the state it starts from is never changed, and an unknown action is refused', () => {
  const before = JSON.stringify({ ...INITIAL_SCAN_SCREEN, selection: [...INITIAL_SCAN_SCREEN.selection] });
  replay([...JOB_FOUR, read(page('4', 3)), removed(['4-1'], false, job('4', 2)), chose('settingsChosen', 'settings', { dpi: 200 })]);
  assert.equal(JSON.stringify({ ...INITIAL_SCAN_SCREEN, selection: [...INITIAL_SCAN_SCREEN.selection] }), before);
  assert.throws(() => scanScreenReducer(INITIAL_SCAN_SCREEN, { type: 'pageDrawn' }), /pageDrawn/);
});
