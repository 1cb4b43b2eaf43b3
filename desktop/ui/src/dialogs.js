// The shell's dialogs drawn by the page itself, when the page runs in a
// browser: the program asks with the event "dialog-request", the first page
// that answers with "plugin:dialog|answer" wins, and "dialog-closed" closes
// the same dialog on every other page.

import { useEffect, useState } from './vendor/hooks.js';
import { call, listen } from './host.js';
import { html } from './html.js';
import { Modal } from './modal.js';
import { baseName, emptyListingText, joinPath, matchesExtensions, startFolder } from './dialog_paths.js';
import { COMMAND, EVENT } from './program_names.js';

function answer(request, result) {
  call(COMMAND.dialogAnswer, { request, result }).catch(() => {});
}

function MessageDialog({ request, dialog, onDone }) {
  const [yes, no] = dialog.buttons;
  const done = (result) => {
    answer(request, result);
    onDone();
  };
  return html`
    <${Modal} label=${dialog.title || 'Kavrin'} alert onClose=${() => done(false)}>
      ${dialog.title && html`<h2>${dialog.title}</h2>`}
      <p class=${`dialog-text level-${dialog.level}`}>${dialog.message}</p>
      <div class="dialog-buttons">
        ${no && html`<button class="btn ghost" autofocus onClick=${() => done(false)}>${no}</button>`}
        <button class=${`btn ${dialog.destructive && no ? 'danger' : 'primary'}`} autofocus=${!no} onClick=${() => done(true)}>${yes}</button>
      </div>
    </${Modal}>`;
}

function FileDialog({ request, dialog, onDone }) {
  const choosingFolder = dialog.kind === 'open' && dialog.directory;
  const [listing, setListing] = useState(null);
  const [failure, setFailure] = useState('');
  const [chosen, setChosen] = useState([]);
  const [filterIndex, setFilterIndex] = useState(0);
  const [name, setName] = useState(dialog.kind === 'save' && dialog.defaultPath ? baseName(dialog.defaultPath) : '');
  const [typed, setTyped] = useState('');

  const browse = (path) => {
    call(COMMAND.dialogList, path ? { path } : {}).then(
      (result) => {
        setListing(result);
        setTyped(result.path);
        setFailure('');
        setChosen([]);
      },
      (error) => setFailure(String(error)),
    );
  };
  useEffect(() => browse(startFolder(dialog)), [request]);

  const done = (result) => {
    answer(request, result);
    onDone();
  };
  const filters = dialog.filters || [];
  const extensions = filters[filterIndex]?.extensions;
  const entries = (listing?.entries || []).filter(
    (entry) => entry.dir || (!choosingFolder && matchesExtensions(entry.name, extensions)),
  );
  const pick = (entry) => {
    if (entry.dir) return browse(joinPath(listing.path, entry.name));
    if (dialog.kind === 'save') return setName(entry.name);
    const path = joinPath(listing.path, entry.name);
    if (dialog.multiple) setChosen(chosen.includes(path) ? chosen.filter((p) => p !== path) : [...chosen, path]);
    else setChosen([path]);
  };
  const accept = () => {
    if (!listing) return;
    if (dialog.kind === 'save') {
      if (name.trim() === '') return;
      return done(joinPath(listing.path, name.trim()));
    }
    const paths = choosingFolder ? [listing.path] : chosen;
    if (paths.length === 0) return;
    done(dialog.multiple ? paths : paths[0]);
  };
  const title = dialog.title || (dialog.kind === 'save' ? 'Kaydet' : choosingFolder ? 'Klasör seç' : 'Dosya seç');
  const acceptLabel = dialog.kind === 'save' ? 'Kaydet' : choosingFolder ? 'Bu klasörü seç' : 'Aç';

  return html`
    <${Modal} label=${title} className="file-dialog" onClose=${() => done(null)}>
      <h2>${title}</h2>
      <form class="dialog-path" onSubmit=${(e) => { e.preventDefault(); browse(typed); }}>
        <button type="button" class="btn small" disabled=${!listing?.parent} onClick=${() => browse(listing.parent)}>Üst klasör</button>
        <input value=${typed} onInput=${(e) => setTyped(e.currentTarget.value)} aria-label="Klasör" />
        <button type="submit" class="btn small">Git</button>
      </form>
      ${failure && html`<p class="msg error">${failure}</p>`}
      <ul class="dialog-entries">
        ${entries.map((entry) => {
          const path = listing ? joinPath(listing.path, entry.name) : '';
          return html`<li key=${entry.name}>
            <button type="button" class=${`entry ${entry.dir ? 'dir' : 'file'} ${chosen.includes(path) ? 'chosen' : ''}`}
              onClick=${() => pick(entry)} onDblClick=${() => !entry.dir && dialog.kind !== 'save' && !dialog.multiple && done(path)}>
              ${entry.name}${entry.dir ? '/' : ''}
            </button>
          </li>`;
        })}
        ${listing && entries.length === 0 && html`<li class="muted">${emptyListingText(listing.entries || [], { choosingFolder })}</li>`}
      </ul>
      ${dialog.kind === 'save' && html`
        <label class="dialog-name">Dosya adı <input value=${name} onInput=${(e) => setName(e.currentTarget.value)} /></label>`}
      ${filters.length > 1 && html`
        <select onChange=${(e) => setFilterIndex(Number(e.currentTarget.value))} aria-label="Dosya türü">
          ${filters.map((filter, index) => html`<option value=${index}>${filter.name}</option>`)}
        </select>`}
      <div class="dialog-buttons">
        <button type="button" class="btn ghost" onClick=${() => done(null)}>İptal</button>
        <button type="button" class="btn primary" onClick=${accept}>${acceptLabel}</button>
      </div>
    </${Modal}>`;
}

export function PageDialogs() {
  const [queue, setQueue] = useState([]);
  useEffect(() => {
    const stopRequests = listen(EVENT.dialogRequest, (payload) => setQueue((q) => [...q, payload]));
    const stopClosed = listen(EVENT.dialogClosed, (payload) =>
      setQueue((q) => q.filter((item) => item.request !== payload.request)));
    return () => {
      stopRequests();
      stopClosed();
    };
  }, []);
  if (queue.length === 0) return null;
  const { request, dialog } = queue[0];
  const onDone = () => setQueue((q) => q.filter((item) => item.request !== request));
  const Dialog = dialog.kind === 'message' ? MessageDialog : FileDialog;
  return html`<${Dialog} key=${request} request=${request} dialog=${dialog} onDone=${onDone} />`;
}
