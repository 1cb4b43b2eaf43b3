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

function saverWith(outcome = () => Promise.resolve(null), written = new Map()) {
  const timers = manualTimers();
  const log = [];
  const saver = new KeySaver({
    save: (job, record) => { log.push(['save', job, record.n]); return outcome(record); },
    saved: (job, record) => log.push(['saved', job, record.n]),
    failed: (job, error) => log.push(['failed', job, error]),
    timers,
    written,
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

test('a summary made after its key was written follows it, never over a newer key', async () => {
  const cases = [
    // [name, what happens after key n: 1 is written with summary "old", the follow-up's key and summary, written]
    ['the key still last written', [], [{ n: 1 }, 'new'], true],
    ['the same summary: nothing more', [], [{ n: 1 }, 'old'], false],
    ['a newer key written since', [['change', { n: 2, summary: 'old' }]], [{ n: 1 }, 'new'], false],
    ['a newer key written by another panel of the page', [['other', { n: 2, summary: 'old' }]], [{ n: 1 }, 'new'], false],
    ['a follow-up for a key never written', [], [{ n: 7 }, 'new'], false],
  ];
  for (const [name, between, [key, summary], written] of cases) {
    const shared = new Map();
    const { saver, log } = saverWith(undefined, shared);
    const other = saverWith(undefined, shared).saver;
    saver.change('1', { n: 1, summary: 'old' });
    await saver.flush();
    for (const [how, record] of between) {
      const by = how === 'other' ? other : saver;
      by.change('1', record);
      await by.flush();
    }
    log.length = 0;
    await saver.followUp('1', key, summary);
    assert.deepEqual(log, written ? [['save', '1', key.n], ['saved', '1', key.n]] : [], name);
  }
});

test('leaving the page tells the record it is made now', async () => {
  const { saver, log } = saverWith();
  const asked = [];
  saver.change('1', (now) => { asked.push(now); return { n: now ? 2 : 1 }; });
  await saver.flush({ now: true });
  saver.change('1', (now) => { asked.push(now); return { n: 3 }; });
  await saver.flush();
  assert.deepEqual(asked, [true, false]);
  assert.deepEqual(log.filter(([what]) => what === 'save'), [['save', '1', 2], ['save', '1', 3]]);
});
