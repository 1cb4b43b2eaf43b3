// The two bars above the scan screen's main area: a ready update, and the
// message of the last operation (click to dismiss).

import { useState } from './vendor/hooks.js';
import { call } from './host.js';
import { html } from './html.js';
import { COMMAND } from './program_names.js';

export function UpdateBar({ update, busy, setMessage }) {
  const [installing, setInstalling] = useState(false);
  if (!update) return null;
  const install = () => {
    setInstalling(true);
    call(COMMAND.installUpdate).catch((error) => {
      setInstalling(false);
      setMessage({ kind: 'error', text: String(error) });
    });
  };
  return html`
    <div class="update-bar">
      <span>Kavrin <b>${update.version}</b> hazır.${update.notes ? ` ${update.notes}` : ''}</span>
      <button class="btn primary small" disabled=${installing || busy} onClick=${install}>
        ${installing ? 'İndiriliyor…' : 'Güncelle ve yeniden başlat'}</button>
    </div>`;
}

// The region stays on the screen while empty, so that screen readers
// announce every message put into it.
export function MessageBar({ message, setMessage }) {
  return html`
    <div class="msg-region" role="status" aria-live="polite" aria-atomic="true">
      ${message && html`<p class=${`msg ${message.kind}`} onClick=${() => setMessage(null)}>${message.text}</p>`}
    </div>`;
}
