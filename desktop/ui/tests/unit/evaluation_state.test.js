// The evaluation panel replayed: the key loaded, typed in several booklets
// while the screen catches up, settled, chosen and stored, in the orders
// these come in, and the form the panel opens on.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  evaluableForms, evaluationReducer, initialEvaluation, shownFigures, shownForm, summaryToWrite,
} from '../../src/evaluation_state.js';
import { form, row } from './sheets.js';

const replay = (actions, from = initialEvaluation('4')) => actions.reduce(evaluationReducer, from);
const loaded = (stored = null, jobId = '4') => ({ type: 'keyLoaded', jobId, stored });
const typed = (booklet, text, { jobId = '4', formId = 'f', field = 'ders1' } = {}) =>
  ({ type: 'keyTyped', jobId, form: formId, booklet, field, text });
const settled = { type: 'keySettled' };
const texts = (key, formId = 'f') => Object.fromEntries(Object.entries(key?.forms?.[formId] ?? {})
  .map(([booklet, fields]) => [booklet, fields.ders1]));

test('every letter goes to the booklet it was typed in, whatever came between', () => {
  const cases = [
    ['letters of two booklets interleaved', [loaded(), typed('A', 'A'), typed('B', 'E'), typed('A', 'AB'), typed('B', 'ED')],
      { A: 'AB', B: 'ED' }],
    ['a settle between the keystrokes changes nothing typed', [loaded(), typed('A', 'A'), settled, typed('B', 'C'), settled, typed('A', 'AC')],
      { A: 'AC', B: 'C' }],
    ['a penalty chosen meanwhile keeps the letters', [loaded(), typed('A', 'AB'), { type: 'penaltyChosen', penalty: 3 }, typed('B', 'D')],
      { A: 'AB', B: 'D' }],
    ['a key stored meanwhile keeps the letters', [loaded(), typed('A', 'A'), { type: 'keyStored', jobId: '4', record: { n: 1 } }, typed('A', 'AB')],
      { A: 'AB' }],
    ['typing before the key is loaded is not taken', [typed('A', 'A'), loaded(), typed('B', 'B')], { B: 'B' }],
    ['typing for another job is not taken', [loaded(), typed('A', 'A', { jobId: '5' }), typed('B', 'B')], { B: 'B' }],
    ['a stored key is typed on', [loaded({ penalty: 4, scale: 100, keySheets: [], forms: { f: { A: { ders1: 'CC' } } } }), typed('B', 'D')],
      { A: 'CC', B: 'D' }],
  ];
  for (const [name, actions, want] of cases) assert.deepEqual(texts(replay(actions).key), want, name);
});

test('the results follow typing once it settles, and a choice at once', () => {
  const scoredTexts = (actions) => texts(replay(actions).scoredKey);
  const cases = [
    ['loaded', [loaded()], {}],
    ['typed, not settled', [loaded(), typed('A', 'AB')], {}],
    ['typed and settled', [loaded(), typed('A', 'AB'), settled], { A: 'AB' }],
    ['typed on after settling', [loaded(), typed('A', 'AB'), settled, typed('A', 'ABC')], { A: 'AB' }],
    ['a choice takes the typing with it', [loaded(), typed('A', 'AB'), { type: 'scaleChosen', scale: 500 }], { A: 'AB' }],
    ['a key taken from a sheet', [loaded(), { type: 'keyTaken', jobId: '4', key: { penalty: 4, scale: 100, keySheets: ['7-1'], forms: { f: { B: { ders1: 'E' } } } } }],
      { B: 'E' }],
  ];
  for (const [name, actions, want] of cases) assert.deepEqual(scoredTexts(actions), want, name);
  const state = replay([loaded(), typed('A', 'AB'), settled]);
  assert.equal(evaluationReducer(state, settled), state, 'a settled key settles to the same state');
});

test('the key and the choices belong to the job they were made for', () => {
  const cases = [
    ['a reply for the job shown before is dropped', [{ type: 'jobShown', jobId: '5' }, loaded(null, '4')],
      { jobId: '5', loaded: false, open: null, card: null }],
    ['a new job starts anew', [loaded(), { type: 'cardOpened', sheetKey: '7-1' }, { type: 'jobShown', jobId: '5' }],
      { jobId: '5', loaded: false, open: null, card: null }],
    ['the same job keeps its state', [loaded(), { type: 'cardOpened', sheetKey: '7-1' }, { type: 'jobShown', jobId: '4' }],
      { jobId: '4', loaded: true, open: true, card: '7-1' }],
    ['a key with entries opens closed', [loaded({ penalty: 4, scale: 100, keySheets: [], forms: { f: { A: { ders1: 'A' } } } })],
      { jobId: '4', loaded: true, open: false, card: null }],
    ['a toggle before loading is kept', [{ type: 'editorToggled', open: false }, loaded()],
      { jobId: '4', loaded: true, open: false, card: null }],
    ['a failed load, retried, then loaded', [{ type: 'keyLoadFailed', jobId: '4', error: 'bozuk' }, { type: 'retried' }, loaded()],
      { jobId: '4', loaded: true, open: true, card: null }],
  ];
  for (const [name, actions, want] of cases) {
    const state = replay(actions);
    assert.deepEqual({ jobId: state.jobId, loaded: state.key !== undefined, open: state.editorOpen, card: state.openCard }, want, name);
  }
  const failed = replay([{ type: 'keyLoadFailed', jobId: '4', error: 'bozuk' }]);
  assert.equal(failed.loadError, 'bozuk');
  const anew = evaluationReducer(failed, { type: 'startedAnew' });
  assert.deepEqual([anew.loadError, anew.lastStored, anew.key === anew.scoredKey], [null, null, true]);
  assert.throws(() => evaluationReducer(failed, { type: 'nothing' }));
});

test('the evaluation opens on the form that holds most of the job\'s pages', () => {
  const forty = form({ id: 'kavrin-40', answers: { ders1: 40 } });
  const other = form({ id: 'optik-129', answers: { ders1: 20 } });
  const noAnswers = form({ id: 'yoklama' });
  const installed = [other, forty, noAnswers];
  const rows = (counts) => Object.entries(counts).flatMap(([id, n]) => Array.from({ length: n }, (_, i) => row(i + 1, {}, [], id)));
  const cases = [
    ['one misread sheet of another form', { 'kavrin-40': 30, 'optik-129': 1 }, null, ['kavrin-40', 'optik-129'], 'kavrin-40'],
    ['the user\'s choice holds', { 'kavrin-40': 30, 'optik-129': 1 }, 'optik-129', ['kavrin-40', 'optik-129'], 'optik-129'],
    ['a tie keeps the installed order', { 'kavrin-40': 2, 'optik-129': 2 }, null, ['optik-129', 'kavrin-40'], 'optik-129'],
    ['a form without answers is never offered', { yoklama: 9, 'kavrin-40': 1 }, 'yoklama', ['kavrin-40'], 'kavrin-40'],
    ['a chosen form without pages gives way', { 'kavrin-40': 3 }, 'optik-129', ['kavrin-40'], 'kavrin-40'],
    ['no page', {}, null, [], null],
  ];
  for (const [name, counts, chosen, offered, want] of cases) {
    const evaluable = evaluableForms(installed, rows(counts));
    assert.deepEqual(evaluable.map((f) => f.id), offered, name);
    assert.equal(shownForm(evaluable, chosen)?.id ?? null, want, name);
  }
});

// Figures made for a key, as the slices hand them over.
const made = (state, { rows = ROWS, formOf = FORM, key = state.scoredKey, jobId = '4', summary = { students: 1 } } = {}) =>
  ({ type: 'figuresMade', jobId, figures: { rows, form: formOf, key, results: [], stats: null, summary } });
const ROWS = [];
const FORM = { id: 'f' };

test('figures are kept only for the key scored, and shown as current only for the key typed', () => {
  const cases = [
    // [name, actions (a function of the state for figures), kept, current]
    ['made for the key scored', [loaded(), (s) => made(s)], true, true],
    ['for a key typed over since: kept, not current', [loaded(), (s) => made(s), typed('A', 'A')], true, false],
    ['for a key no longer scored: dropped', [loaded(), typed('A', 'A'), (s) => made(s, { key: s.key }), settled], false, false],
    ['for a key other than the one scored: dropped', [loaded(), typed('A', 'A'), settled, (s) => made(s, { key: { ...s.scoredKey } })],
      false, false],
    ['those of the key before stay while the next is scored', [loaded(), (s) => made(s), typed('A', 'A'), settled], true, false],
    ['for another job: dropped', [loaded(), (s) => made(s, { jobId: '5' })], false, false],
    ['for other pages: kept, not current', [loaded(), (s) => made(s, { rows: [] })], true, false],
    ['the next job starts without', [loaded(), (s) => made(s), { type: 'jobShown', jobId: '5' }], false, false],
  ];
  for (const [name, actions, kept, current] of cases) {
    const state = actions.reduce((s, action) => evaluationReducer(s, typeof action === 'function' ? action(s) : action),
      initialEvaluation('4'));
    assert.equal(state.figures !== null, kept, name);
    assert.equal(shownFigures(state, ROWS, FORM).current, current, name);
  }
  const state = replay([loaded()]);
  const withFigures = evaluationReducer(state, made(state));
  assert.equal(shownFigures(withFigures, ROWS, { id: 'f' }).figures, null, 'figures of another form are not shown');
});

test('the summary written with a key is its own once scored, else the one on disk', () => {
  const stored = { penalty: 4, scale: 100, keySheets: [], forms: {}, summary: { students: 9 } };
  const state = replay([loaded(stored)]);
  assert.deepEqual(summaryToWrite(state, ROWS, FORM, state.key), { students: 9 });
  const scored = evaluationReducer(state, made(state, { summary: { students: 3 } }));
  assert.deepEqual(summaryToWrite(scored, ROWS, FORM, scored.key), { students: 3 });
  const typedOver = evaluationReducer(scored, typed('A', 'B'));
  assert.deepEqual(summaryToWrite(typedOver, ROWS, FORM, typedOver.key), { students: 9 }, 'a key typed over waits for its own');
  assert.deepEqual(summaryToWrite(replay([loaded()]), ROWS, FORM, replay([loaded()]).key), null, 'no key file: none');
});
