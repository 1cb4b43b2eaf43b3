// The evaluation panel's state as a function of what happened to it: the
// job's key as loaded, typed and stored, and the panel's choices. Free of
// the DOM and of the program, so that node can replay any order of events.
//
// Two keys are held: `key`, what the editor shows, which every keystroke
// changes at once, and `scoredKey`, the one the results are computed from,
// which follows `key` once typing pauses (`keySettled`): scoring every sheet
// of a large exam takes far longer than a keystroke may. The sheets are
// scored for `scoredKey` in slices off the interaction (evaluation_figures.js);
// until they are, the figures of the key before stay on screen, marked as
// being brought up to date, and figures that come for a key no longer
// scored are dropped. Every edit names
// the job, form and booklet it was made in and is applied to the state as it
// stands, never to a copy an earlier drawing held, so that letters typed
// while the screen catches up land in the booklet they were typed for.

import { answerFields, defaultAnswerKey, keyHasEntries, readStoredKey, withKeySheetRemoved, withKeyText, withSubjectName } from './answer_key.js';

// Typing pauses longer than this rescore the sheets and draw the results
// anew: a little longer than the key's save delay (500 ms), whose summary
// scores the sheets first, so that the drawing finds them scored, and long
// enough for a click into the next booklet's input.
export const SETTLE_DELAY_MS = 600;

// jobId: the job shown. key / scoredKey / lastStored: undefined while
// loading; lastStored is null when the job has no key file yet. loadError:
// the key file could not be read (text). chosenForm: the form picked by the
// user, or null for the default. editorOpen: null until decided by the
// loaded key. openCard: the sheet key of the report card shown. figures:
// the latest figures made for this job (evaluation_figures.js), or null.
export const initialEvaluation = (jobId) => ({
  jobId,
  key: undefined,
  scoredKey: undefined,
  lastStored: undefined,
  loadError: null,
  attempt: 0,
  chosenForm: null,
  classFilter: '',
  editorOpen: null,
  openCard: null,
  figures: null,
});

// A change of the key that the results follow at once (a choice, not typing).
const keyChosen = (state, key) => ({ ...state, key, scoredKey: key });
const loaded = (state) => state.key !== undefined;

const reducers = {
  jobShown: (state, { jobId }) => (jobId === state.jobId ? state : initialEvaluation(jobId)),
  retried: (state) => ({ ...state, loadError: null, attempt: state.attempt + 1 }),

  // The program's replies, for the job they were asked for.
  keyLoaded: (state, { jobId, stored }) => {
    if (jobId !== state.jobId) return state;
    const key = stored == null ? defaultAnswerKey() : readStoredKey(stored);
    // The editor starts open when the key has no entries, closed otherwise.
    const editorOpen = state.editorOpen ?? !keyHasEntries(key.forms);
    return { ...state, key, scoredKey: key, lastStored: stored ?? null, loadError: null, editorOpen };
  },
  keyLoadFailed: (state, { jobId, error }) => (jobId === state.jobId ? { ...state, loadError: error } : state),
  keyStored: (state, { jobId, record }) => (jobId === state.jobId && loaded(state) ? { ...state, lastStored: record } : state),
  // A key file that cannot be read is replaced only when the user says so.
  startedAnew: (state) => {
    const key = defaultAnswerKey();
    return { ...state, key, scoredKey: key, lastStored: null, loadError: null, editorOpen: state.editorOpen ?? true };
  },

  // Typing in the key editor.
  keyTyped: (state, { jobId, form, booklet, field, text }) => {
    if (jobId !== state.jobId || !loaded(state)) return state;
    return { ...state, key: withKeyText(state.key, form, booklet, field, text) };
  },
  subjectNamed: (state, { jobId, field, text }) => {
    if (jobId !== state.jobId || !loaded(state)) return state;
    return { ...state, key: withSubjectName(state.key, field, text) };
  },
  keySettled: (state) => (state.scoredKey === state.key ? state : { ...state, scoredKey: state.key }),
  // The sheets scored for a key: kept only while that key is the one scored.
  figuresMade: (state, { jobId, figures }) =>
    (jobId === state.jobId && figures.key === state.scoredKey ? { ...state, figures } : state),

  // Choices that change the key.
  penaltyChosen: (state, { penalty }) => (loaded(state) ? keyChosen(state, { ...state.key, penalty }) : state),
  scaleChosen: (state, { scale }) => (loaded(state) ? keyChosen(state, { ...state.key, scale }) : state),
  // key: the key with a booklet taken from a scanned key sheet.
  keyTaken: (state, { jobId, key }) => (jobId === state.jobId && loaded(state) ? keyChosen(state, key) : state),
  keySheetRemoved: (state, { pageKey }) => (loaded(state) ? keyChosen(state, withKeySheetRemoved(state.key, pageKey)) : state),

  // The panel's own choices.
  formChosen: (state, { form }) => ({ ...state, chosenForm: form, classFilter: '' }),
  classChosen: (state, { klass }) => ({ ...state, classFilter: klass }),
  editorToggled: (state, { open }) => ({ ...state, editorOpen: open }),
  cardOpened: (state, { sheetKey }) => ({ ...state, openCard: sheetKey }),
};

export function evaluationReducer(state, action) {
  const reduce = reducers[action.type];
  if (!reduce) throw new Error(`unknown evaluation action ${action.type}`);
  return reduce(state, action);
}

// The forms the job can be evaluated on (those with answer fields and read
// pages), the one holding most of the job's read pages first; ties keep the
// order of installation. A few misidentified sheets never put another
// form's key in front of the teacher.
export function evaluableForms(forms, readRows) {
  const counts = new Map();
  for (const row of readRows) counts.set(row.form, (counts.get(row.form) ?? 0) + 1);
  return (forms || [])
    .map((form, order) => ({ form, order, pages: counts.get(form.id) ?? 0 }))
    .filter(({ form, pages }) => pages > 0 && answerFields(form).length > 0)
    .sort((a, b) => b.pages - a.pages || a.order - b.order)
    .map(({ form }) => form);
}

// The form shown: the user's choice while it can be evaluated, else the first.
export const shownForm = (evaluable, chosen) => evaluable.find((form) => form.id === chosen) ?? evaluable[0] ?? null;

// What the results show: `figures` of the form shown (null when none were
// made for it yet), and whether they are those of the pages and of the key
// as typed (not while typing, nor while the sheets are scored anew).
export function shownFigures(state, rows, form) {
  const { figures } = state;
  if (!figures || !form || figures.form !== form) return { figures: null, current: false };
  return { figures, current: figures.rows === rows && figures.key === state.key };
}

// The summary written with `key`: its own when the sheets were scored for
// it, else the one on disk until they are (the key itself never waits for
// the scoring; its summary follows in a write of its own).
export function summaryToWrite(state, rows, form, key) {
  const { figures } = state;
  if (figures && figures.rows === rows && figures.form === form && figures.key === key) return figures.summary;
  return state.lastStored?.summary ?? null;
}
