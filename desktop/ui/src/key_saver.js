// When and what the evaluation writes to the job's "anahtar.json": the key
// with its current summary, 500 ms after the last change, and at once when
// the panel closes, changes job or the page is hidden or closed, so that a
// key typed just before leaving is not lost. The key never waits for the
// scoring of the sheets: a summary made after its key was written follows
// in a write of its own, while that key is still the job's last written.

import { canonicalJson, keyHasEntries } from './answer_key.js';

export const SAVE_DELAY_MS = 500;  // typing pauses longer than this are written

// The record to write, or null when nothing is to be written: loading not
// finished, no key file yet and nothing entered, or equal to what is stored.
export function recordToWrite(lastStored, key, summary) {
  if (key === undefined || lastStored === undefined) return null;
  if (lastStored === null && !keyHasEntries(key.forms) && (key.keySheets || []).length === 0) return null;
  const record = { ...key, summary: summary ?? null };
  if (lastStored !== null && canonicalJson(lastStored) === canonicalJson(record)) return null;
  return record;
}

// Whether two records hold the same key, whatever their summaries.
const sameKey = (a, b) => canonicalJson({ ...a, summary: null }) === canonicalJson({ ...b, summary: null });

// The record last written for each job by any panel of this page, so that a
// summary made after its panel closed never writes an older key over a newer.
const WRITTEN = new Map();

export class KeySaver {
  // save(jobId, record) → promise; saved(jobId, record) and failed(jobId, error) report the outcome.
  constructor({ save, saved, failed, delay = SAVE_DELAY_MS, timers = globalThis, written = WRITTEN }) {
    Object.assign(this, { save, saved, failed, delay, timers, written });
    this.waiting = null;
  }

  // The latest state of a job's key; null cancels a waiting write, which
  // would now put an older state on disk. `record` may be a function that
  // gives the record (or null) when it is written: a record's summary costs
  // the scoring of every sheet, which typing must not wait for.
  change(jobId, record) {
    this.cancel();
    if (record === null) return;
    const timer = this.timers.setTimeout(() => this.flush(), this.delay);
    this.waiting = { jobId, record, timer };
  }

  cancel() {
    if (this.waiting) this.timers.clearTimeout(this.waiting.timer);
    this.waiting = null;
  }

  // Writes a waiting record now. `now`: the page is being left, and the
  // record function is told so (it may then make what it would not wait for).
  flush({ now = false } = {}) {
    const waiting = this.waiting;
    if (!waiting) return Promise.resolve();
    this.cancel();
    const record = typeof waiting.record === 'function' ? waiting.record(now) : waiting.record;
    if (record === null) return Promise.resolve();
    return this.write(waiting.jobId, record);
  }

  // Writes `key` with the `summary` made for it, when that key is still the
  // last written for the job and was written with another summary.
  followUp(jobId, key, summary) {
    const last = this.written.get(jobId);
    if (!last || !sameKey(last, key) || canonicalJson(last.summary ?? null) === canonicalJson(summary ?? null)) {
      return Promise.resolve();
    }
    return this.write(jobId, { ...key, summary: summary ?? null });
  }

  write(jobId, record) {
    this.written.set(jobId, record);
    return this.save(jobId, record).then(
      () => this.saved(jobId, record),
      (error) => this.failed(jobId, error),
    );
  }
}
