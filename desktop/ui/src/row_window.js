// Which rows of a long table are drawn: the ones in view and a margin on
// either side. A table of a thousand rows would otherwise spend seconds in
// the browser's style and layout work for rows nobody sees.

// Below this many rows every row is drawn (and the browser's search finds them all).
export const WINDOW_FROM_ROWS = 200;
// Rows drawn beyond either edge of the view, so that scrolling meets drawn
// rows: about 300 pixels, more than a wheel step moves. Every change of the
// drawn rows lays out the whole table again, so they are kept few.
export const WINDOW_MARGIN_ROWS = 10;
// The drawn rows start and end at multiples of this many rows, so that
// scrolling changes them once every so many rows instead of at every frame.
export const WINDOW_STEP_ROWS = 10;

// Rows of a long table drawn before its view and rows are measured. The
// table measures them before the browser draws anything, so they are never
// shown: three rows give the distance between two rows after the first,
// and more would only cost the style and layout work of rows about to be
// taken away again.
export const WINDOW_FIRST_ROWS = 3;

// {first, end}: the rows [first, end) to draw of `count` rows of `rowHeight`
// pixels each, for a view `viewHeight` pixels high scrolled to `scrollTop`.
// Every row while `count` is below WINDOW_FROM_ROWS; the first
// WINDOW_FIRST_ROWS while nothing is measured yet.
export function rowWindow(count, scrollTop, viewHeight, rowHeight) {
  if (count < WINDOW_FROM_ROWS) return { first: 0, end: count };
  if (!(rowHeight > 0) || !(viewHeight > 0)) return { first: 0, end: Math.min(count, WINDOW_FIRST_ROWS) };
  const step = WINDOW_STEP_ROWS;
  const top = Math.max(0, Math.floor((Math.floor(scrollTop / rowHeight) - WINDOW_MARGIN_ROWS) / step) * step);
  const first = Math.min(top, Math.max(0, count - 1));
  const bottom = Math.ceil((Math.ceil((scrollTop + viewHeight) / rowHeight) + WINDOW_MARGIN_ROWS) / step) * step;
  const end = Math.min(count, bottom);
  return { first, end: Math.max(end, first) };
}

// The scroll position that brings row `index` into a view of `viewHeight`
// scrolled to `scrollTop` (below a header `headHeight` high), or the same
// position when it is in view already.
export function scrollToRow(index, scrollTop, viewHeight, rowHeight, headHeight) {
  const top = index * rowHeight;
  const bottom = top + rowHeight;
  if (top < scrollTop) return top;
  if (bottom + headHeight > scrollTop + viewHeight) return bottom + headHeight - viewHeight;
  return scrollTop;
}
