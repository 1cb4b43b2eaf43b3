// The template tool replayed: frames drawn on an analysed blank form, fields
// edited and deleted, the side panel's steps and the builder's replies, and
// what the tool then holds.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { initialTemplateTool, templateToolReducer } from '../../src/template_tool_state.js';

// A blank form with two grids of rings 50 px apart: 10 rows of 4 at the
// top left (a student number) and 20 rows of 5 below (answers).
const grid = (rows, cols, x0, y0) =>
  Array.from({ length: rows * cols }, (_, i) => [x0 + (i % cols) * 50, y0 + Math.floor(i / cols) * 50, 10]);
const ANALYSIS = { path: '/t/bos.png', width: 1654, height: 2339, radius: 10, marks: [{ x: 20, y: 30 }],
  rings: [...grid(10, 4, 100, 100), ...grid(20, 5, 100, 700)] };
const NUMBER_FRAME = [80, 80, 280, 580];
const ANSWERS_FRAME = [80, 680, 330, 1680];
const EMPTY_FRAME = [1000, 1000, 1200, 1200];

const start = () => initialTemplateTool({ fields: [], meta: { id: '', name: '', publisher: '', version: 1 } });
const replay = (actions, from = start()) => actions.reduce(templateToolReducer, from);
const analysed = { type: 'analysed', analysis: ANALYSIS };
const frame = (rect, end = [rect[2], rect[3]]) => ({ type: 'frameDrawn', rect, end });
const click = (point) => frame([point[0], point[1], point[0], point[1]], point);

const shown = (state) => ({
  fields: state.fields.map((f) => `${f.name}:${f.kind}:${f.rows}x${f.cols}`),
  selected: state.selected,
  redraw: state.redraw,
  message: state.message ? `${state.message.ok ? 'ok' : 'hata'}: ${state.message.text}` : null,
});

test('frames add, select and redraw fields', () => {
  const cases = [
    ['a frame before a page is opened does nothing', [frame(NUMBER_FRAME)],
      { fields: [], selected: null, redraw: false, message: null }],
    ['a frame around a grid adds a field and selects it', [analysed, frame(NUMBER_FRAME)],
      { fields: ['numara1:columns:10x4'], selected: 0, redraw: false, message: 'ok: 1 hizalama işareti, 140 baskılı baloncuk bulundu.' }],
    ['two frames', [analysed, frame(NUMBER_FRAME), frame(ANSWERS_FRAME)],
      { fields: ['numara1:columns:10x4', 'ders1:answers:20x5'], selected: 1, redraw: false, message: 'ok: 1 hizalama işareti, 140 baskılı baloncuk bulundu.' }],
    ['a click selects the field under it', [analysed, frame(NUMBER_FRAME), frame(ANSWERS_FRAME), click([150, 150])],
      { fields: ['numara1:columns:10x4', 'ders1:answers:20x5'], selected: 0, redraw: false, message: 'ok: 1 hizalama işareti, 140 baskılı baloncuk bulundu.' }],
    ['a click beside every field keeps the selection', [analysed, frame(NUMBER_FRAME), click([1500, 2000])],
      { fields: ['numara1:columns:10x4'], selected: 0, redraw: false, message: 'ok: 1 hizalama işareti, 140 baskılı baloncuk bulundu.' }],
    ['a frame without bubbles says so', [analysed, { type: 'messageCleared' }, frame(EMPTY_FRAME)],
      { fields: [], selected: null, redraw: false, message: 'hata: Çerçevede baloncuk yok. Alanın baloncuklarını içine alacak şekilde çizin.' }],
    ['a redraw moves the selected field onto the new grid', [analysed, frame(NUMBER_FRAME), { type: 'redrawToggled' }, frame(ANSWERS_FRAME)],
      { fields: ['numara1:columns:20x5'], selected: 0, redraw: false, message: 'ok: 1 hizalama işareti, 140 baskılı baloncuk bulundu.' }],
    ['a deleted field leaves nothing selected', [analysed, frame(NUMBER_FRAME), { type: 'redrawToggled' }, { type: 'fieldDeleted', index: 0 }],
      { fields: [], selected: null, redraw: false, message: 'ok: 1 hizalama işareti, 140 baskılı baloncuk bulundu.' }],
    ['an edit changes only its field', [analysed, frame(NUMBER_FRAME), frame(ANSWERS_FRAME), { type: 'fieldChanged', index: 0, change: { name: 'ogrenci_no' } }],
      { fields: ['ogrenci_no:columns:10x4', 'ders1:answers:20x5'], selected: 1, redraw: false, message: 'ok: 1 hizalama işareti, 140 baskılı baloncuk bulundu.' }],
  ];
  for (const [name, actions, want] of cases) assert.deepEqual(shown(replay(actions)), want, name);
  const redrawn = replay([analysed, frame(ANSWERS_FRAME), { type: 'redrawToggled' }, frame(NUMBER_FRAME)]);
  assert.deepEqual(redrawn.fields[0].values, ['A', 'B', 'C', 'D'], 'answers redrawn on fewer columns get as many letters');
});

test('the side panel runs one step at a time and keeps its outcome', () => {
  const cases = [
    ['a step under way', [{ type: 'stepStarted', text: 'Taranıyor…' }], { busy: 'Taranıyor…', message: null }],
    ['a failed step', [{ type: 'stepStarted', text: 'Taranıyor…' }, { type: 'stepFailed', error: 'kağıt yok' }],
      { busy: null, message: { text: 'kağıt yok', ok: false } }],
    ['a step done with its message', [{ type: 'stepStarted', text: 'Kaydediliyor…' }, { type: 'stepDone', text: 'Paket kaydedildi' }],
      { busy: null, message: { text: 'Paket kaydedildi', ok: true } }],
    ['a new step clears the last message', [{ type: 'buildFailed', error: 'x' }, { type: 'stepStarted', text: 'Ekleniyor…' }],
      { busy: 'Ekleniyor…', message: null }],
  ];
  for (const [name, actions, want] of cases) {
    const state = replay(actions);
    assert.deepEqual({ busy: state.busy, message: state.message }, want, name);
  }
  const built = replay([{ type: 'built', build: { fields: [], errors: [], radius: 9 }, definition: '{"a":1}' }]);
  assert.equal(built.build.definition, '{"a":1}', 'a build keeps the definition it was made from');
  const meta = replay([{ type: 'metaChanged', change: { id: 'yayin-1' } }, { type: 'metaChanged', change: { name: 'Yayın' } }]).meta;
  assert.deepEqual(meta, { id: 'yayin-1', name: 'Yayın', publisher: '', version: 1 });
  assert.equal(replay([analysed]).zoom, 900 / 2339 < 0.5 ? 900 / 2339 : 0.5, 'an opened page is shown at its opening zoom');
  assert.throws(() => templateToolReducer(start(), { type: 'nothing' }));
});
