// The review panel's form choice: keys pass over forms without reading the
// page, and only the form the choice settles on is read.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { SettledChoice, movesChoice } from '../../src/review_choice.js';

// Timers that run only when told, so no test waits on the clock.
function manualTimers() {
  const pending = new Map();
  let next = 1;
  return {
    setTimeout: (fn) => { pending.set(next, fn); return next++; },
    clearTimeout: (id) => pending.delete(id),
    runAll() { const due = [...pending.values()]; pending.clear(); due.forEach((fn) => fn()); },
  };
}

test('only the settled choice is read, and a mouse pick at once', () => {
  const cases = [
    ['three arrow keys, then the pause', [['key', 'b'], ['key', 'c'], ['key', 'd'], ['pause']], ['d']],
    ['a mouse pick', [['mouse', 'b']], ['b']],
    ['arrows, then Enter', [['key', 'b'], ['key', 'c'], ['commit'], ['pause']], ['c']],
    ['arrows, then the mouse', [['key', 'b'], ['mouse', 'e'], ['pause']], ['e']],
    ['a mouse pick, then arrows', [['mouse', 'b'], ['key', 'c'], ['pause']], ['b', 'c']],
    ['arrows, then the panel closes', [['key', 'b'], ['cancel'], ['pause']], []],
    ['a commit with nothing waiting', [['commit']], []],
  ];
  for (const [name, steps, want] of cases) {
    const timers = manualTimers();
    const read = [];
    const shown = [];
    const choice = new SettledChoice({ apply: (v) => read.push(v), waiting: (v) => shown.push(v), timers });
    for (const [what, value] of steps) {
      if (what === 'key') choice.choose(value, true);
      else if (what === 'mouse') choice.choose(value, false);
      else if (what === 'pause') timers.runAll();
      else choice[what]();
    }
    assert.deepEqual(read, want, name);
    assert.equal(shown.at(-1) ?? null, null, `${name}: nothing is left waiting`);
  }
});

test('the keys that move a choice', () => {
  const cases = [['ArrowDown', true], ['ArrowUp', true], ['End', true], ['k', true], ['Enter', false], ['Tab', false], ['Escape', false]];
  for (const [key, want] of cases) assert.equal(movesChoice(key), want, key);
});
