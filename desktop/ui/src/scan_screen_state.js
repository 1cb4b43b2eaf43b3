// The scan screen's state as a function of what happened to it: the user's
// choices, the program's replies and its events. Free of the DOM and of the
// program, so that node can replay any order of events.

import { correctedRow, listedRow, pageRow, withMeasures } from './page_rows.js';

// busy: a session runs; rows: the page list; active: the key of the row in
// the review panel; selection: the ticked keys; job: the summary of the open
// job; tab: 'sheets' | 'eval'; pending: the session {command, args} that waits
// for the job picker; typedName: the name given to the picker for a session
// that was refused, offered again at the next try; dragging: files are held
// over the window; rereads: row key → the page's reading again with another
// form ({form, ticket, sent}), and rereadTicket the last ticket given.
export const INITIAL_SCAN_SCREEN = Object.freeze({
  busy: false,
  rows: [],
  active: null,
  selection: new Set(),
  job: null,
  tab: 'sheets',
  pending: null,
  typedName: '',
  dragging: false,
  settings: { dpi: 300, duplex: false },
  rereads: {},
  rereadTicket: 0,
});

const withoutJob = (state) => ({ ...state, job: null, rows: [], active: null, selection: new Set(), tab: 'sheets', rereads: {} });

// Reading a page again: only one reading of a page is with the program at a
// time, and only the reply to the latest choice is shown. A choice made
// while one is under way waits for it, so that the page's stored record,
// which every reading replaces, ends with the form chosen last.
const withReread = (state, key, entry) => {
  const rereads = { ...state.rereads };
  if (entry) rereads[key] = entry;
  else delete rereads[key];
  return { ...state, rereads };
};

// The reading to send for row `key` now ({form, ticket}), or null: none
// wanted, or one is with the program.
export function rereadToSend(state, key) {
  const entry = state.rereads[key];
  return entry && entry.sent === null ? { form: entry.form, ticket: entry.ticket } : null;
}

// The form the row of `key` is being read with, or null.
export const rereadForm = (state, key) => state.rereads[key]?.form ?? null;

const replaceRow = (rows, key, row) => rows.map((r) => (r.key === key ? row : r));

// The row after one cell of row `key` was set by hand, or null when `key`
// names no read row: what the screen then shows and the program stores.
export function cellCorrection(state, key, fieldName, index, value) {
  const row = state.rows.find((r) => r.key === key);
  return row && row.sheet ? correctedRow(row, fieldName, index, value) : null;
}

const reducers = {
  // The user's choices.
  activeChosen: (state, { key }) => ({ ...state, active: key }),
  selectionChosen: (state, { selection }) =>
    ({ ...state, selection: typeof selection === 'function' ? selection(state.selection) : selection }),
  tabChosen: (state, { tab }) => ({ ...state, tab }),
  settingsChosen: (state, { settings }) => ({ ...state, settings }),
  dragChanged: (state, { dragging }) => ({ ...state, dragging }),
  jobClosed: (state) => withoutJob(state),
  // A session asked for without a job waits for the picker's answer.
  sessionAsked: (state, { command, args }) => ({ ...state, pending: { command, args } }),
  pickerClosed: (state) => ({ ...state, pending: null }),
  sessionStarting: (state) => ({ ...state, tab: 'sheets', busy: true }),

  // The program's replies.
  // tab: the tab to show, or undefined to leave the tab as it is.
  jobOpened: (state, { opened, tab }) => ({
    ...state,
    rows: (opened.pages || []).map(listedRow),
    active: null,
    selection: new Set(),
    job: opened.job,
    tab: tab ?? state.tab,
  }),
  // A session into another job than the one shown (not an append) starts an empty list.
  sessionStarted: (state, { summary, append }) => {
    const other = summary.id !== state.job?.id && !append;
    return { ...state, job: summary, typedName: '', ...(other ? { rows: [], active: null } : {}) };
  },
  // name: the new job's name the refused session was given, if any.
  sessionRefused: (state, { name }) => ({ ...state, busy: false, typedName: name ?? state.typedName }),
  jobRenamed: (state, { job }) => ({ ...state, job }),
  // keys: the rows deleted; all: they were the whole job, which went with them.
  pagesRemoved: (state, { keys, all, summary }) => {
    const gone = new Set(keys);
    const active = gone.has(state.active) ? null : state.active;
    if (all) return withoutJob(state);
    return { ...state, selection: new Set(), active, rows: state.rows.filter((row) => !gone.has(row.key)), job: summary };
  },
  cellCorrected: (state, { row }) => ({ ...state, rows: replaceRow(state.rows, row.key, row) }),
  // record: the whole stored record of the page of row `key`, measures included.
  measuresLoaded: (state, { key, record }) => ({
    ...state,
    rows: state.rows.map((row) => (row.key === key && row.measured === false ? withMeasures(row, record) : row)),
  }),
  // The user chose another form for the page of row `key`.
  rereadChosen: (state, { key, form }) => {
    const ticket = state.rereadTicket + 1;
    return { ...withReread(state, key, { form, ticket, sent: state.rereads[key]?.sent ?? null }), rereadTicket: ticket };
  },
  rereadSent: (state, { key, ticket }) => {
    const entry = state.rereads[key];
    return entry ? withReread(state, key, { ...entry, sent: ticket }) : state;
  },
  // The reply to the reading of `ticket`: shown when it answers the latest
  // choice; an earlier one only lets the latest go out.
  pageReread: (state, { key, ticket, result }) => {
    const entry = state.rereads[key];
    if (entry && entry.ticket !== ticket) return withReread(state, key, { ...entry, sent: null });
    const shown = { ...state, rows: replaceRow(state.rows, key, { ...pageRow(result, []), key }) };
    return entry ? withReread(shown, key, null) : shown;
  },
  rereadFailed: (state, { key, ticket }) => {
    const entry = state.rereads[key];
    if (!entry) return state;
    return withReread(state, key, entry.ticket === ticket ? null : { ...entry, sent: null });
  },
  // The job list after a session ended: the job shown takes its fresh summary;
  // a session that stored no page left no job behind (one it made for a name
  // the user typed), and the screen lets go of it too, keeping its name for
  // the next try.
  jobsListed: (state, { jobs, session }) => {
    const fresh = jobs.find((j) => j.id === session);
    if (fresh) return state.job && state.job.id === fresh.id ? { ...state, job: fresh } : state;
    return state.job?.id === session ? { ...withoutJob(state), typedName: state.job.name ?? '' } : state;
  },

  // The program's events.
  // A page of another session than the listed one starts the list anew; the
  // first page read opens in the review panel unless another one is open.
  pageRead: (state, { result }) => {
    const row = pageRow(result, []);
    const rows = state.rows.length > 0 && state.rows[0].session !== row.session ? [row] : [...state.rows, row];
    return { ...state, rows, active: state.active ?? row.key };
  },
  sessionFinished: (state) => ({ ...state, busy: false }),
};

export function scanScreenReducer(state, action) {
  const reduce = reducers[action.type];
  if (!reduce) throw new Error(`unknown scan screen action ${action.type}`);
  return reduce(state, action);
}
