// The review panel's form choice, its pure part: a form reached with the
// arrow keys (or by typing its name) is read with only once the choice
// settles, so that passing over forms never reads the page with each of
// them; a form picked with the mouse, or confirmed with Enter, at once.

// A choice made by keys settles after this long without another key.
export const CHOICE_SETTLE_MS = 600;

// Keys that leave or confirm the choice rather than move it.
const NOT_MOVING = new Set(['Tab', 'Enter', 'Escape', 'Shift', 'Control', 'Alt', 'Meta']);
export const movesChoice = (key) => !NOT_MOVING.has(key);

export class SettledChoice {
  // apply(value) reads the page with the chosen form; waiting(value | null)
  // tells the panel which form is shown while it settles.
  constructor({ apply, waiting = () => {}, delay = CHOICE_SETTLE_MS, timers = globalThis }) {
    Object.assign(this, { apply, waiting, delay, timers });
    this.pending = null;
  }

  // byKeys: the choice moved there with the keyboard.
  choose(value, byKeys) {
    this.cancel();
    if (!byKeys) {
      this.apply(value);
      return;
    }
    this.pending = { value, timer: this.timers.setTimeout(() => this.commit(), this.delay) };
    this.waiting(value);
  }

  // Applies a waiting choice now (Enter, leaving the field or the page).
  commit() {
    const pending = this.pending;
    if (!pending) return;
    this.cancel();
    this.apply(pending.value);
  }

  cancel() {
    if (!this.pending) return;
    this.timers.clearTimeout(this.pending.timer);
    this.pending = null;
    this.waiting(null);
  }
}
