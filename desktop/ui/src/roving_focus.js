// A group of controls that is one stop of Tab, the arrow keys moving the
// focus within it (a toolbar's keys): a list of many such groups is passed
// one Tab each. Pure, so that node can test the moves.

// Keys that move: to the control before or after (round), the first or the last.
const MOVES = { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1, Home: 'first', End: 'last' };

// The index the focus moves to from `at` among `count` controls on `key`,
// or null when the key does not move it.
export function rovingTarget(at, count, key) {
  const move = MOVES[key];
  if (move === undefined || count === 0) return null;
  if (move === 'first') return 0;
  if (move === 'last') return count - 1;
  return (Math.max(0, at) + move + count) % count;
}
