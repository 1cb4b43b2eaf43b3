// Which rows of a long page table are drawn.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { WINDOW_FIRST_ROWS, WINDOW_FROM_ROWS, WINDOW_MARGIN_ROWS, WINDOW_STEP_ROWS, rowWindow, scrollToRow } from '../../src/row_window.js';

const M = WINDOW_MARGIN_ROWS;
const S = WINDOW_STEP_ROWS;
const down = (n) => Math.floor(n / S) * S;
const up = (n) => Math.ceil(n / S) * S;

test('a long table draws the rows in view and a margin, a short one every row', () => {
  const cases = [
    // [what, count, scrollTop, viewHeight, rowHeight, first, end]
    ['a short table', WINDOW_FROM_ROWS - 1, 5000, 600, 35, 0, WINDOW_FROM_ROWS - 1],
    ['nothing measured yet: the first rows only', 1000, 0, 600, 0, 0, WINDOW_FIRST_ROWS],
    ['no view yet', 1000, 0, 0, 35, 0, WINDOW_FIRST_ROWS],
    ['a short table before measuring', WINDOW_FROM_ROWS - 1, 0, 0, 0, 0, WINDOW_FROM_ROWS - 1],
    ['at the top', 1000, 0, 700, 35, 0, up(20 + M)],
    // Rows 97 to 117 are in view (the last one in part).
    ['in the middle', 1000, 3400, 700, 35, down(97 - M), up(118 + M)],
    ['a few pixels further draws the same rows', 1000, 3410, 700, 35, down(97 - M), up(118 + M)],
    ['at the bottom', 1000, 1000 * 35 - 700, 700, 35, down(980 - M), 1000],
    ['scrolled beyond the end', 1000, 99999, 700, 35, 999, 1000],
  ];
  for (const [what, count, scrollTop, viewHeight, rowHeight, first, end] of cases) {
    assert.deepEqual(rowWindow(count, scrollTop, viewHeight, rowHeight), { first, end }, what);
  }
});

test('a row reached with the keyboard is scrolled into view below the header', () => {
  const cases = [
    // [what, index, scrollTop, viewHeight, rowHeight, headHeight, scrollTop after]
    ['in view already', 5, 0, 700, 35, 35, 0],
    ['above the view', 10, 1000, 700, 35, 35, 350],
    ['below the view', 100, 0, 700, 35, 35, 101 * 35 + 35 - 700],
    ['the last row', 999, 0, 700, 35, 35, 1000 * 35 + 35 - 700],
  ];
  for (const [what, index, scrollTop, viewHeight, rowHeight, headHeight, after] of cases) {
    assert.equal(scrollToRow(index, scrollTop, viewHeight, rowHeight, headHeight), after, what);
  }
});
