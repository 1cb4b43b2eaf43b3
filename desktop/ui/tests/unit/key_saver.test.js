import assert from 'node:assert/strict';
import { test } from 'node:test';
import { KeySaver } from '../../src/key_saver.js';

// Timers that run only when told, so no test waits on the clock.
function manualTimers() {
  const pending = new Map();
  let next = 1;
  return {
    setTimeout: (fn, ms) => { pending.set(next, { fn, ms }); return next++; },
    clearTimeout: (id) => pending.delete(id),
    runAll() { const due = [...pending.values()]; pending.clear(); due.forEach((t) => t.fn()); },
    get count() { return pending.size; },
  };
}

function saverWith(outcome = () => Promise.resolve(null)) {
  const timers = manualTimers();
  const log = [];
  const saver = new KeySaver({
    save: (job, record) => { log.push(['save', job, record.n]); return outcome(record); },
    saved: (job, record) => log.push(['saved', job, record.n]),
    failed: (job, error) => log.push(['failed', job, error]),
    timers,
  });
  return { saver, timers, log };
}

test('only the last change within the delay is written', async () => {
  const { saver, timers, log } = saverWith();
  saver.change('1', { n: 1 });
  saver.change('1', { n: 2 });
  assert.equal(timers.count, 1);
  timers.runAll();
  await Promise.resolve();
  await Promise.resolve();
  assert.deepEqual(log, [['save', '1', 2], ['saved', '1', 2]]);
});

test('a waiting write is made at once on leaving, for its own job', async () => {
  const { saver, timers, log } = saverWith();
  saver.change('1', { n: 1 });
  await saver.flush();
  assert.equal(timers.count, 0);
  assert.deepEqual(log, [['save', '1', 1], ['saved', '1', 1]]);
  await saver.flush();
  assert.equal(log.length, 2, 'nothing waits any more');
});

test('a change back to the stored state cancels the waiting write; a failure is reported', async () => {
  const { saver, timers, log } = saverWith(() => Promise.reject('disk dolu'));
  saver.change('1', { n: 1 });
  saver.change('1', null);
  assert.equal(timers.count, 0);
  await saver.flush();
  assert.deepEqual(log, []);
  saver.change('2', { n: 3 });
  await saver.flush();
  assert.deepEqual(log, [['save', '2', 3], ['failed', '2', 'disk dolu']]);
});

test('a record given as a function is made when it is written, and may turn out to be nothing', async () => {
  const { saver, timers, log } = saverWith();
  let made = 0;
  const cases = [[{ n: 5 }, [['save', '1', 5], ['saved', '1', 5]]], [null, []]];
  for (const [record, want] of cases) {
    log.length = 0;
    saver.change('1', () => { made += 1; return record; });
    assert.equal(made, cases.indexOf(cases.find((c) => c[0] === record)), 'nothing is made before the write');
    timers.runAll();
    await Promise.resolve();
    await Promise.resolve();
    assert.deepEqual(log, want);
  }
  assert.equal(made, 2);
});
