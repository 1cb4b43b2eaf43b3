// The figures of an evaluation: every sheet of the form scored and ranked
// against a key, the class statistics and the summary saved with the key.
// A large exam takes far longer to score than a keystroke or a click may
// (10,000 sheets about half a second), so the screen and the key's save
// have them made in slices, off the interaction; only a page being left
// makes them at once.

import { evaluate, evaluationSteps } from './scoring.js';
import { classStats, evaluationSummary } from './statistics.js';
import { runInSlices } from './sliced_work.js';

// Pages scored between two looks at the clock: a fraction of a slice.
const PAGES_PER_STEP = 16;

// {rows, form, key, results, stats, summary}: what was scored and its figures.
const figuresFrom = (rows, form, key, results) => {
  const stats = classStats(results);
  return { rows, form, key, results, stats, summary: evaluationSummary(results, stats, key) };
};

// The figures at once, however long they take.
export const figuresNow = (rows, form, key) => figuresFrom(rows, form, key, evaluate(rows, form, key));

// The figures made in slices: {done: promise of the figures, cancel()}.
// The scoring, the ranking and the statistics are steps of their own, and
// the promise settles in a task of its own, so that what is drawn with the
// figures never shares a task with the making of them.
export function figuresInSlices(rows, form, key, options = {}) {
  const steps = evaluationSteps(rows, form, key);
  let figures = null;
  let handedOver = false;
  const run = runInSlices(() => {
    if (figures) return (handedOver = true);
    if (steps.advance(PAGES_PER_STEP)) figures = figuresFrom(rows, form, key, steps.results);
    return false;
  }, { ...options, endSliceAfter: () => steps.scoredAll() && !handedOver });
  return { done: run.done.then(() => figures), cancel: run.cancel };
}

// Whether `figures` are those of these pages, form and key.
export const figuresOf = (figures, rows, form, key) =>
  figures != null && figures.rows === rows && figures.form === form && figures.key === key;
