// The figures of an evaluation made in slices: the same results, statistics
// and summary as made at once, whatever the size of a step; the slices end
// when their time is up and before each long step; a cancelled run ends.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { figuresInSlices, figuresNow, figuresOf } from '../../src/evaluation_figures.js';
import { evaluate, evaluationSteps } from '../../src/scoring.js';
import { runInSlices } from '../../src/sliced_work.js';
import { form, row } from './sheets.js';

const exam = form({ booklets: ['A', 'B'], answers: { mat: 3 } });
const codes = ['ABC', 'AB ', 'C*A', 'ABC', 'BBB', '   ', 'AcC'];
const rows = codes.map((answers, i) => row(i + 1, { mat: answers, kitapcik: i % 2 ? 'B' : 'A', sinif: i < 3 ? '9' : '10' }, ['mat']));
rows.push(row(20, { mat: 'ABC' }, ['mat'], 'other'));
const key = { penalty: 4, scale: 100, keySheets: ['7-2'], forms: { f: { A: { mat: 'ABC' }, B: { mat: 'CBA' } } } };
const pages = (results) => results.map((r) => [r.sheet.page, r.puan, r.rank, r.classRank]);

test('scored in steps of any size, the results are those scored at once', () => {
  const whole = pages(evaluate(rows, exam, key));
  for (const count of [1, 2, 3, 7, 100]) {
    const steps = evaluationSteps(rows, exam, key);
    let calls = 0;
    while (!steps.advance(count)) calls += 1;
    assert.deepEqual(pages(steps.results), whole, `${count} a step`);
    // The ranking is a step of its own, after the last page.
    assert.equal(calls, Math.ceil(rows.length / count), `${count} a step`);
  }
  assert.deepEqual(evaluationSteps([], exam, key).advance(5), true);
});

// Tasks that run only when told, and a clock that moves as told.
function manualTasks() {
  const waiting = [];
  return {
    yieldTask: () => new Promise((resolve) => waiting.push(resolve)),
    async runNext() {
      waiting.shift()?.();
      for (let i = 0; i < 5; i += 1) await Promise.resolve();
    },
    get waiting() { return waiting.length; },
  };
}

test('a slice ends when its time is up, or after a step that ends it', async () => {
  const cases = [
    // [name, step costs in ms, the steps after which a slice must end, the steps each slice ran]
    ['short steps share a slice', [1, 1, 1, 1, 1, 1], [], [6]],
    ['a slice ends once its time is up', [3, 3, 3, 3, 3], [], [3, 2]],
    ['a long step ends its slice, and another follows it alone', [1, 1, 20, 1, 1], [1, 2], [2, 1, 2]],
  ];
  for (const [name, costs, endAfter, want] of cases) {
    const tasks = manualTasks();
    let now = 0;
    let done = 0;
    const ran = [];
    const run = runInSlices(() => {
      now += costs[done];
      ran[ran.length - 1] += 1;
      done += 1;
      return done === costs.length;
    }, { sliceMs: 8, clock: () => now, yieldTask: tasks.yieldTask, endSliceAfter: () => endAfter.includes(done - 1) });
    let finished = false;
    run.done.then(() => { finished = true; });
    while (!finished) {
      ran.push(0);
      await tasks.runNext();
    }
    assert.deepEqual(ran, want, name);
  }
});

test('a cancelled run takes no more steps and never settles', async () => {
  const tasks = manualTasks();
  let steps = 0;
  const run = runInSlices(() => { steps += 1; return false; }, { sliceMs: 0, yieldTask: tasks.yieldTask, clock: () => 0 });
  let settled = false;
  run.done.then(() => { settled = true; });
  await tasks.runNext();
  assert.equal(steps, 1);
  run.cancel();
  await tasks.runNext();
  await tasks.runNext();
  assert.equal(steps, 1);
  assert.equal(settled, false);
});

test('the figures made in slices are those made at once, and say what they were made of', async () => {
  const now = figuresNow(rows, exam, key);
  const sliced = await figuresInSlices(rows, exam, key).done;
  assert.deepEqual(pages(sliced.results), pages(now.results));
  assert.deepEqual(sliced.stats, now.stats);
  assert.deepEqual(sliced.summary, now.summary);
  assert.equal(now.summary.students, 6);
  assert.ok(figuresOf(sliced, rows, exam, key));
  assert.ok(!figuresOf(sliced, [...rows], exam, key), 'other pages');
  assert.ok(!figuresOf(sliced, rows, exam, { ...key }), 'another key');
  assert.ok(!figuresOf(null, rows, exam, key));
});
