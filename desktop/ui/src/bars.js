// The two bars above the scan screen's main area: a ready update, and the
// message of the last operation (dismissed by a click or from the keyboard).

import { useRef, useState } from './vendor/hooks.js';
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
// announce every message put into it. The close button lies outside the
// region (it is no part of what is announced); a click on the text, the
// button or Escape on it dismisses the message, and the focus stays on the
// bar instead of falling to the page's start.
export function MessageBar({ message, setMessage }) {
  const bar = useRef(null);
  const dismissByKey = (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    bar.current?.focus();
    setMessage(null);
  };
  return html`
    <div class="msg-bar" ref=${bar} tabindex="-1">
      <div class="msg-region" role="status" aria-live="polite" aria-atomic="true">
        ${message && html`<p class=${`msg ${message.kind}`} onClick=${() => setMessage(null)}>${message.text}</p>`}
      </div>
      ${message && html`<button type="button" class=${`msg-close ${message.kind}`} aria-label="Mesajı kapat" title="Mesajı kapat"
        onKeyDown=${dismissByKey} onClick=${() => { bar.current?.focus(); setMessage(null); }}>×</button>`}
    </div>`;
}
