import assert from 'node:assert/strict';
import { test } from 'node:test';
import { rovingTarget } from '../../src/roving_focus.js';

test('the arrow keys move the focus within a group, round its ends', () => {
  const cases = [
    // [from, count, key, to]
    [0, 6, 'ArrowRight', 1], [5, 6, 'ArrowRight', 0], [0, 6, 'ArrowLeft', 5], [3, 6, 'ArrowUp', 2], [3, 6, 'ArrowDown', 4],
    [3, 6, 'Home', 0], [3, 6, 'End', 5], [-1, 6, 'ArrowRight', 1],
    [2, 6, 'Tab', null], [2, 6, 'Enter', null], [2, 6, ' ', null], [0, 0, 'ArrowRight', null],
  ];
  for (const [from, count, key, to] of cases) assert.equal(rovingTarget(from, count, key), to, `${key} from ${from} of ${count}`);
});
