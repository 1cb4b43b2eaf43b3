// Long work run in slices between the page's other tasks: each slice works
// until its time is up and then lets the browser handle input and draw, so
// that no keystroke or click waits for the whole of it.

// A slice's length: well under the 50 ms within which a keystroke or click
// must be handled, with room for the handling itself.
export const SLICE_MS = 8;

// A task of its own for the next slice: a message to the page's own
// channel comes before a timer's clamped delay, and after the input waiting.
function nextTask() {
  const channel = new MessageChannel();
  return new Promise((resolve) => {
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// Calls `step()` (true when the work is done) again and again, in slices of
// `sliceMs`; resolves once it is done. A slice also ends after a step when
// `endSliceAfter()` says so (a step that takes long of itself comes next).
// `cancel()` stops it before its next step; its promise then never settles.
export function runInSlices(step, {
  sliceMs = SLICE_MS, clock = () => performance.now(), yieldTask = nextTask, endSliceAfter = () => false,
} = {}) {
  let cancelled = false;
  const done = (async () => {
    for (;;) {
      await yieldTask();
      if (cancelled) return new Promise(() => {});
      const end = clock() + sliceMs;
      do {
        if (step()) return undefined;
      } while (clock() < end && !endSliceAfter());
    }
  })();
  return { done, cancel: () => { cancelled = true; } };
}
