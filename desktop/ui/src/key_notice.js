// What the page shows when it cannot reach the program with a valid key: an
// address typed by hand, or a tab left from an earlier run of the program.

import { html } from './html.js';
import { NO_KEY_TEXT, REFUSED_TEXT } from './bridge.js';

export const isKeyFailure = (error) => error === NO_KEY_TEXT || error === REFUSED_TEXT;

export function KeyNotice({ text }) {
  return html`
    <div class="key-notice" role="alert">
      <span class="logo" aria-hidden="true">◉</span>
      <h1>Kavrin</h1>
      <p>${text}</p>
    </div>`;
}
