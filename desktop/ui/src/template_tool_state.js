// The template tool's state as a function of what happened to it: the
// blank form analysed, the frames drawn and the fields edited, the build's
// replies, the steps of the side panel and the view's choices. Free of the
// DOM and of the program, so that node can replay any order of events.

import { detectGrid, guessField, isClick, fieldAt, openingZoom } from './template_tool_logic.js';

const NO_RINGS_TEXT = 'Çerçevede baloncuk yok. Alanın baloncuklarını içine alacak şekilde çizin.';
// The zoom of the view before a page is opened.
const FIRST_ZOOM = 0.35;

// fields, meta: the draft. analysis: the blank form as the program found
// it. build: the last build, with the definition it was made from.
// selected: the index of the field in the editor. busy: the text of the
// step under way. message: {text, ok} of the last step. redraw: the next
// frame replaces the selected field's. trial: the last trial read.
// profileText: the export profile typed by hand, or null.
export const initialTemplateTool = (draft) => ({
  fields: draft.fields,
  meta: draft.meta,
  analysis: null,
  build: null,
  selected: null,
  busy: null,
  message: null,
  zoom: FIRST_ZOOM,
  showRings: true,
  redraw: false,
  trial: null,
  profileText: null,
  showControl: false,
});

const withField = (fields, index, change) => fields.map((f, i) => (i === index ? { ...f, ...change } : f));

// A frame drawn from `rect` ending at `end`: a click selects the field under
// it; a frame with the selected field to redraw moves that field; any other
// frame with bubbles in it adds a field guessed from its grid.
function frameDrawn(state, { rect, end }) {
  const { analysis, fields, redraw, selected } = state;
  if (!analysis) return state;
  if (isClick(rect)) {
    const hit = fieldAt(fields, end);
    return hit >= 0 ? { ...state, selected: hit } : state;
  }
  const grid = detectGrid(analysis.rings, rect, analysis.radius);
  if (redraw && selected != null) {
    const field = fields[selected];
    const change = { rect };
    if (grid.count > 0) {
      Object.assign(change, { rows: grid.rows, cols: grid.cols });
      if (field.kind === 'answers' && field.cols !== grid.cols) change.values = [...'ABCDEFGH'].slice(0, grid.cols);
    }
    return { ...state, fields: withField(fields, selected, change), redraw: false };
  }
  if (grid.count === 0) return { ...state, message: { text: NO_RINGS_TEXT, ok: false } };
  return { ...state, fields: [...fields, { ...guessField(grid.rows, grid.cols, fields), rect }], selected: fields.length };
}

const reducers = {
  // The side panel's steps: one at a time, under a busy text.
  stepStarted: (state, { text }) => ({ ...state, busy: text, message: null }),
  stepFailed: (state, { error }) => ({ ...state, busy: null, message: { text: error, ok: false } }),
  stepDone: (state, { text = null }) => ({ ...state, busy: null, message: text === null ? state.message : { text, ok: true } }),
  messageCleared: (state) => ({ ...state, message: null }),

  // The program's replies.
  analysed: (state, { analysis }) => ({
    ...state,
    analysis,
    zoom: openingZoom(analysis.height),
    message: { text: `${analysis.marks.length} hizalama işareti, ${analysis.rings.length} baskılı baloncuk bulundu.`, ok: true },
  }),
  // definition: the text of the definition the build was asked for.
  built: (state, { build, definition }) => ({ ...state, build: { ...build, definition } }),
  buildFailed: (state, { error }) => ({ ...state, message: { text: error, ok: false } }),
  trialRead: (state, { trial }) => ({ ...state, trial }),

  // The drawing.
  frameDrawn,
  fieldSelected: (state, { index }) => ({ ...state, selected: index }),
  fieldChanged: (state, { index, change }) => ({ ...state, fields: withField(state.fields, index, change) }),
  fieldDeleted: (state, { index }) =>
    ({ ...state, fields: state.fields.filter((_, i) => i !== index), selected: null, redraw: false }),
  redrawToggled: (state) => ({ ...state, redraw: !state.redraw }),

  // The package and the view.
  metaChanged: (state, { change }) => ({ ...state, meta: { ...state.meta, ...change } }),
  profileTyped: (state, { text }) => ({ ...state, profileText: text }),
  zoomChosen: (state, { zoom }) => ({ ...state, zoom }),
  ringsShown: (state, { shown }) => ({ ...state, showRings: shown }),
  controlShown: (state, { shown }) => ({ ...state, showControl: shown }),
};

export function templateToolReducer(state, action) {
  const reduce = reducers[action.type];
  if (!reduce) throw new Error(`unknown template tool action ${action.type}`);
  return reduce(state, action);
}
