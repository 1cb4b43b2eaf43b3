// The root view: the top bar with the program's version, and the installed
// forms as `app_info` lists them, kept current on every "forms-changed".

import { useEffect, useState } from './vendor/hooks.js';
import { call, listen } from './host.js';
import { html } from './html.js';
import { PageDialogs } from './dialogs.js';
import { TemplateTool } from './template_tool.js';
import { AccountArea, useAccountStatus } from './account.js';

function TopBar({ info, toolOpen, onTool, children }) {
  return html`
    <header class="topbar">
      <div class="brand">
        <span class="logo" aria-hidden="true">◉</span>
        <div>
          <div class="brand-name">Kavrin</div>
          <div class="brand-sub">Tellan${info ? ` · v${info.version}` : ''}</div>
        </div>
      </div>
      <button class="btn small topbar-tool" onClick=${onTool}>${toolOpen ? 'Taramaya dön' : 'Şablon aracı'}</button>
      ${children}
    </header>`;
}

function FormList({ forms }) {
  if (forms.length === 0) return html`<p class="muted">Yüklü optik form yok.</p>`;
  return html`
    <table class="forms">
      <thead>
        <tr><th>Form</th><th>Kimlik</th><th>Yayıncı</th><th>Sürüm</th><th>Çıktı biçimi</th><th>Yazdırılabilir</th></tr>
      </thead>
      <tbody>
        ${forms.map((form) => html`
          <tr key=${form.id}>
            <td>${form.name}</td>
            <td class="mono">${form.id}</td>
            <td>${form.publisher}</td>
            <td>${form.version}</td>
            <td>${form.profile}</td>
            <td>${form.printable ? html`<span class="badge ok">Evet</span>` : html`<span class="badge note">Hayır</span>`}</td>
          </tr>`)}
      </tbody>
    </table>`;
}

export function App() {
  const [info, setInfo] = useState(null);
  const [toolOpen, setToolOpen] = useState(false);
  // The scanner the template tool scans with: the saved default until the
  // scan screen lets the user choose one.
  const [scanner, setScanner] = useState(null);
  const [account, setAccount] = useAccountStatus();
  const [message, setMessage] = useState(null);
  useEffect(() => {
    // Several requests may be on the way (start and "forms-changed"); the last reply wins.
    const load = () => call('app_info').then(setInfo, () => {});
    load();
    call('get_default_scanner').then(setScanner, () => {});
    return listen('forms-changed', load);
  }, []);

  return html`
    <div class="app">
      <${TopBar} info=${info} toolOpen=${toolOpen} onTool=${() => setToolOpen(!toolOpen)}>
        <${AccountArea} status=${account} setStatus=${setAccount}
          onMessage=${(text, kind) => setMessage({ text, kind })} />
      </${TopBar}>
      ${message && html`<p class=${`msg ${message.kind}`} role="status" onClick=${() => setMessage(null)}>${message.text}</p>`}
      ${toolOpen ? html`<main class="body"><${TemplateTool} scanner=${scanner} onClose=${() => setToolOpen(false)} /></main>` : html`<main class="body">
        <section class="main">
          <h1 class="section-title">Yüklü formlar</h1>
          ${info
            ? html`<p class="muted">${info.forms.length} form yüklü.</p><${FormList} forms=${info.forms} />`
            : html`<p class="muted">Yükleniyor…</p>`}
        </section>
      </main>`}
      <${PageDialogs} />
    </div>`;
}
