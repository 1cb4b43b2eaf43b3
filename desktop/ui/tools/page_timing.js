// What the page's benchmarks run inside the page, as functions whose text is
// sent to it (Playwright's evaluate, a debugging socket's Runtime.evaluate):
// each stands alone, with nothing from outside but its argument.

// Runs in the page: presses `button` (or the history's "Aç" when none is
// given) and gives the milliseconds to the frame that shows the table's last row.
export async function timeToLastRow({ button, pages }) {
  const start = performance.now();
  window.firstRowsShown = undefined;
  (button ?? [...document.querySelectorAll('table.jobs button')].find((b) => b.textContent.trim() === 'Aç')).click();
  const last = `table.pages tbody tr[aria-rowindex="${pages + 1}"]`;
  for (;;) {
    await new Promise((resolve) => requestAnimationFrame(resolve));
    if (document.querySelector(last)) break;
    // Noted for a breakdown: the first frame that shows rows.
    if (window.firstRowsShown === undefined && document.querySelector('table.pages tbody tr[data-key]')) {
      window.firstRowsShown = performance.now() - start;
    }
    // As a user drags the scroll bar to its end: the table's height is
    // known only once its first rows are measured.
    const box = document.querySelector('.table-wrap');
    if (box && document.querySelector('table.pages tbody tr[data-key]')) box.scrollTop = box.scrollHeight;
    if (performance.now() - start > 60000) throw new Error('the rows did not come');
  }
  // The frame after the last row was put in place is the one that shows it.
  await new Promise((resolve) => requestAnimationFrame(resolve));
  return performance.now() - start;
}

// Runs in the page: shows the history and waits for its "Aç".
export async function historyShown() {
  const button = (root, text) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
  for (const start = performance.now(); ;) {
    if (performance.now() - start > 60000) throw new Error('the history did not come');
    const history = button(document, 'Sınavlar');
    const table = document.querySelector('table.jobs');
    if (table && button(table, 'Aç')) return;
    if (history && !table) history.click();
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}


// Runs in the page: one `open_job` call of the job's page list on a socket of
// its own, as the page makes it. The milliseconds until its reply came and
// until it was read, and the reply's length. `key`: the launch key.
export async function openJobReplyTime({ id, key }) {
  const socket = new WebSocket(`ws://${location.host}/ipc?key=${encodeURIComponent(key)}`);
  await new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = reject; });
  const start = performance.now();
  const text = await new Promise((resolve) => {
    socket.onmessage = (event) => resolve(event.data);
    socket.send(JSON.stringify({ id: 1, cmd: 'open_job', args: { id, measures: false } }));
  });
  const came = performance.now() - start;
  JSON.parse(text);
  const read = performance.now() - start;
  socket.close();
  return { came, read, length: text.length };
}

// Runs in the page: from now on notes when each large text (a reply of
// megabytes) is read as JSON, as the page reads the program's replies. Gives
// the page's clock now.
export function watchLargeReplies() {
  const parse = JSON.parse;
  window.largeReplies = [];
  JSON.parse = function parseNoted(text, ...rest) {
    const start = performance.now();
    const value = parse.call(this, text, ...rest);
    if (typeof text === 'string' && text.length > 1000000) window.largeReplies.push({ start, end: performance.now() });
    return value;
  };
  return Promise.resolve(performance.now());
}

// Runs in the page: listens to every key press and notes in window.keyTimes
// when the page has done its work on it (a task after the input's own) and
// when the next frame came.
export function startKeyTiming() {
  window.keyTimes = [];
  document.addEventListener('keydown', () => {
    const pressed = performance.now();
    const entry = { pressed };
    window.keyTimes.push(entry);
    setTimeout(() => {
      entry.handled = performance.now() - pressed;
      requestAnimationFrame(() => { entry.shown = performance.now() - pressed; });
    }, 0);
  }, true);
}
