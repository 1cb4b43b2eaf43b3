// When and what the evaluation writes to the job's "anahtar.json": the key
// with its current summary, 500 ms after the last change, and at once when
// the panel closes, changes job or the page is hidden or closed, so that a
// key typed just before leaving is not lost.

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

export class KeySaver {
  // save(jobId, record) → promise; saved(jobId, record) and failed(jobId, error) report the outcome.
  constructor({ save, saved, failed, delay = SAVE_DELAY_MS, timers = globalThis }) {
    Object.assign(this, { save, saved, failed, delay, timers });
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

  // Writes a waiting record now.
  flush() {
    const waiting = this.waiting;
    if (!waiting) return Promise.resolve();
    this.cancel();
    const record = typeof waiting.record === 'function' ? waiting.record() : waiting.record;
    if (record === null) return Promise.resolve();
    return this.save(waiting.jobId, record).then(
      () => this.saved(waiting.jobId, record),
      (error) => this.failed(waiting.jobId, error),
    );
  }
}
