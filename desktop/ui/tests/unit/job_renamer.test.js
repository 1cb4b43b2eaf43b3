import assert from 'node:assert/strict';
import { test } from 'node:test';
import { JobRenamer } from '../../src/job_renamer.js';

// A program whose answers come only when the test says so.
function heldProgram() {
  const sent = [];
  const waiting = [];
  return {
    sent,
    send: (jobId, name) => {
      sent.push([jobId, name]);
      return new Promise((resolve, reject) => waiting.push({ resolve, reject, name }));
    },
    answer: () => { const next = waiting.shift(); next.resolve({ id: 'j', name: next.name.trim() }); },
    fail: () => waiting.shift().reject(new Error('kaydedilemedi')),
  };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

test('a rename back to the old name before the first is answered reaches the program after it', async () => {
  const program = heldProgram();
  const renamer = new JobRenamer(program.send);
  const first = renamer.rename('j', 'Deneme', 'Deneme 2');
  const second = renamer.rename('j', 'Deneme', 'Deneme');
  assert.ok(second, 'the rename back is not taken for no change');
  await settle();
  assert.deepEqual(program.sent, [['j', 'Deneme 2']], 'the second waits for the first answer');
  program.answer();
  assert.equal((await first).name, 'Deneme 2');
  await settle();
  program.answer();
  assert.equal((await second).name, 'Deneme');
  assert.deepEqual(program.sent, [['j', 'Deneme 2'], ['j', 'Deneme']]);
});

test('renames that change nothing are not sent', async () => {
  const cases = [
    // [stored name, renames made one after the other, names sent]
    ['Deneme', ['Deneme'], []],
    ['Deneme', ['  Deneme '], []],
    ['Deneme', ['   '], []],
    ['Deneme', ['Yeni', 'Yeni '], ['Yeni']],
    ['Deneme', ['Yeni', 'Deneme', 'Deneme'], ['Yeni', 'Deneme']],
  ];
  for (const [stored, renames, wanted] of cases) {
    const program = heldProgram();
    const renamer = new JobRenamer(program.send);
    for (const text of renames) renamer.rename('j', stored, text);
    for (let k = 0; k < wanted.length; k += 1) { await settle(); program.answer(); }
    await settle();
    assert.deepEqual(program.sent.map(([, name]) => name.trim()), wanted, `${stored} ← ${renames.join(' | ')}`);
  }
});

test('after an answer or a failure the stored name is what a rename is judged against', async () => {
  const program = heldProgram();
  const renamer = new JobRenamer(program.send);
  const failed = renamer.rename('j', 'Deneme', 'Yeni');
  await settle();
  program.fail();
  await assert.rejects(failed);
  await settle();
  assert.equal(renamer.rename('j', 'Deneme', 'Deneme'), undefined, 'the stored name stands after a failure');
  const again = renamer.rename('j', 'Deneme', 'Yeni');
  assert.ok(again, 'the failed name can be asked again');
  await settle();
  program.answer();
  await again;
  await settle();
  assert.ok(renamer.rename('j', 'Yeni', 'Deneme'), 'a rename of another job or after the answer is judged by the stored name');
  assert.ok(renamer.rename('k', 'Deneme', 'Yeni'));
});
