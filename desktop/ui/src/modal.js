// Every dialog of the page: a card over a darkened layer that is a modal
// dialog to assistive technology, takes the focus when it opens, keeps Tab
// inside itself, gives the focus back to what opened it and closes with
// Escape or a click on the layer. A dialog without `onClose` cannot be
// dismissed that way. Only the dialog opened last answers the keyboard.

import { useEffect, useRef } from './vendor/hooks.js';
import { html } from './html.js';

const FOCUSABLE = [
  'a[href]', 'button:not([disabled])', 'input:not([disabled]):not([type="hidden"])', 'select:not([disabled])',
  'textarea:not([disabled])', 'summary', '[tabindex]:not([tabindex="-1"])',
].join(', ');

// The dialogs open now, the last opened at the end.
const open = [];

function focusables(card) {
  return [...card.querySelectorAll(FOCUSABLE)].filter((node) => node.getClientRects().length > 0);
}

// The control marked autofocus, else the card itself: a first button could
// be disabled a moment later, which would drop the focus out of the dialog.
function focusInside(card) {
  (card.querySelector('[autofocus]') ?? card).focus();
}

function onKey(event) {
  const top = open[open.length - 1];
  if (!top) return;
  const card = top.card.current;
  if (!card) return;
  if (event.key === 'Escape') {
    if (!top.close.current) return;
    event.preventDefault();
    event.stopPropagation();
    top.close.current();
    return;
  }
  if (event.key !== 'Tab') return;
  const nodes = focusables(card);
  if (nodes.length === 0) {
    event.preventDefault();
    card.focus();
    return;
  }
  const first = nodes[0];
  const last = nodes[nodes.length - 1];
  const at = document.activeElement;
  if (!card.contains(at)) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  } else if (event.shiftKey && (at === first || at === card)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && at === last) {
    event.preventDefault();
    first.focus();
  }
}

// Focus that lands outside the top dialog (a click on the layer, a script)
// goes back into it.
function onFocus(event) {
  const top = open[open.length - 1];
  const card = top?.card.current;
  if (card && !card.contains(event.target) && !event.target.closest?.('.dialog-layer')) focusInside(card);
}

function useModal(card, onClose) {
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const opener = document.activeElement;
    const entry = { card, close };
    if (open.length === 0) {
      document.addEventListener('keydown', onKey, true);
      document.addEventListener('focusin', onFocus);
    }
    open.push(entry);
    if (card.current && !card.current.contains(document.activeElement)) focusInside(card.current);
    return () => {
      open.splice(open.indexOf(entry), 1);
      if (open.length === 0) {
        document.removeEventListener('keydown', onKey, true);
        document.removeEventListener('focusin', onFocus);
      }
      if (opener && opener !== document.body && opener.isConnected) opener.focus();
    };
  }, []);
}

// label: the dialog's accessible name; onClose: absent when it cannot be
// dismissed; form: the card is a form with that submit handler; alert: a
// question that needs an answer (an alert dialog).
export function Modal({ label, onClose, className = '', onSubmit, alert = false, children }) {
  const card = useRef(null);
  useModal(card, onClose);
  const layerClick = (event) => {
    if (onClose && event.target === event.currentTarget) onClose();
  };
  const role = alert ? 'alertdialog' : 'dialog';
  const cardClass = `dialog-card ${className}`;
  return html`
    <div class="dialog-layer" onClick=${layerClick}>
      ${onSubmit
        ? html`<form ref=${card} class=${cardClass} role=${role} aria-modal="true" aria-label=${label} tabindex="-1"
            onSubmit=${onSubmit} noValidate>${children}</form>`
        : html`<div ref=${card} class=${cardClass} role=${role} aria-modal="true" aria-label=${label} tabindex="-1">
            ${children}</div>`}
    </div>`;
}
