// The root view: the start-up calls, the top bar, the three views (scan
// screen, job history, template tool), the update and message bars and the
// dialogs. The scan screen's state and operations live in scan_screen.js;
// this view holds what the whole screen shares.

import { useEffect, useMemo, useState } from './vendor/hooks.js';
import { call, listen } from './host.js';
import { html } from './html.js';
import { PageDialogs } from './dialogs.js';
import { KeyNotice, isKeyFailure } from './key_notice.js';
import { formNamer } from './page_rows.js';
import { ScannerDialog } from './scanner_dialog.js';
import { ScanScreen, useScanScreen } from './scan_screen.js';
import { JobHistory } from './job_history.js';
import { AccountArea, useAccountStatus } from './account.js';
import { TemplateTool } from './template_tool.js';
import { BlankFormDialog } from './printing.js';
import { FormRequestDialog } from './form_request.js';
import { MessageBar, UpdateBar } from './bars.js';
import { COMMAND, EVENT } from './program_names.js';
import { checkedFormChoice } from './stored_settings.js';

const FORM_KEY = 'kavrin-form';
// Set once the user went on without a scanner: the first-run dialog still
// opens while no scanner is chosen, but offers that way on at once instead of
// after a search of the network.
const WITHOUT_SCANNER_KEY = 'kavrin-tarayicisiz';
// The update check waits for the page to settle first.
const UPDATE_CHECK_DELAY_MS = 5000;
// How often the chosen scanner is asked for its state.
const SCANNER_POLL_MS = 3000;

function readStored(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // The choice only lasts for this page then.
  }
}

function TopBar({ info, view, setView, busy, openScanner, children }) {
  const toggle = (target) => setView(view === target ? 'scan' : target);
  return html`
    <header class="topbar">
      <div class="brand">
        <span class="logo" aria-hidden="true">◉</span>
        <div>
          <div class="brand-name">Kavrin</div>
          <div class="brand-sub">Tellan${info ? ` · v${info.version}` : ''}</div>
        </div>
      </div>
      <div class="stretch"></div>
      <button class=${`btn ghost ${view === 'history' ? 'pressed' : ''}`} aria-pressed=${view === 'history'}
        onClick=${() => toggle('history')}>${view === 'history' ? 'Taramaya dön' : 'Sınavlar'}</button>
      <button class="btn ghost" title="Varsayılan yazıcıyı değiştir, ağda ara, IP ile ekle" disabled=${busy}
        onClick=${openScanner}>Yazıcı</button>
      <button class=${`btn ghost ${view === 'tool' ? 'pressed' : ''}`} aria-pressed=${view === 'tool'} disabled=${busy}
        onClick=${() => toggle('tool')}>${view === 'tool' ? 'Taramaya dön' : 'Şablon aracı'}</button>
      ${children}
    </header>`;
}

// Asks the chosen scanner for its state now and every few seconds; replies
// for a scanner no longer chosen are dropped.
function useScannerStatus(scanner) {
  const [status, setStatus] = useState(null);
  useEffect(() => {
    setStatus(null);
    if (!scanner) return undefined;
    let current = true;
    const ask = () => call(COMMAND.scannerStatus, { scanner }).then(
      (reply) => current && setStatus(reply),
      () => current && setStatus(null));
    ask();
    const timer = setInterval(ask, SCANNER_POLL_MS);
    return () => {
      current = false;
      clearInterval(timer);
    };
  }, [scanner]);
  return status;
}

export function App() {
  const [keyFailure, setKeyFailure] = useState(null);
  const [info, setInfo] = useState(null);
  const [scanner, setScanner] = useState(null);
  const [scannerDialog, setScannerDialog] = useState(null);  // null | 'first' | 'menu'
  const [view, setView] = useState('scan');
  const [message, setMessage] = useState(null);
  const [update, setUpdate] = useState(null);
  const [storedFormChoice, setFormChoiceState] = useState(() => checkedFormChoice(readStored(FORM_KEY)));
  const status = useScannerStatus(scanner);
  const [account, setAccount] = useAccountStatus();
  const [blankForms, setBlankForms] = useState(false);
  const [formRequest, setFormRequest] = useState(false);

  // Checked again once the installed forms are known.
  const formChoice = checkedFormChoice(storedFormChoice, info?.forms);
  const setFormChoice = (value) => {
    setFormChoiceState(value);
    writeStored(FORM_KEY, value);
  };

  useEffect(() => {
    // Several requests may be on the way (start and "forms-changed"); the last reply wins.
    const loadInfo = () => call(COMMAND.appInfo).then(setInfo, (error) => {
      if (isKeyFailure(error)) setKeyFailure(error);
    });
    loadInfo();
    const stopForms = listen(EVENT.formsChanged, loadInfo);
    call(COMMAND.getDefaultScanner).then(
      (found) => (found ? setScanner(found) : setScannerDialog('first')),
      () => {});
    const updateTimer = setTimeout(() => {
      call(COMMAND.checkUpdate).then((reply) => reply && setUpdate(reply), () => {});
    }, UPDATE_CHECK_DELAY_MS);
    return () => {
      stopForms();
      clearTimeout(updateTimer);
    };
  }, []);

  const screen = useScanScreen({ scanner, status, formChoice, setMessage, setView, setAccount });
  const formName = useMemo(() => formNamer(info), [info]);

  if (keyFailure) return html`<${KeyNotice} text=${keyFailure} />`;

  const openScanner = () => setScannerDialog('menu');
  const onSaved = (saved) => {
    setScanner(saved);
    setScannerDialog(null);
    setMessage({ kind: 'info', text: `${saved.name} varsayılan yazıcı olarak kaydedildi.` });
  };

  let body;
  if (view === 'history') {
    body = html`<${JobHistory} currentId=${screen.job?.id ?? null} busy=${screen.busy} formName=${formName}
      onOpen=${(id, tab) => screen.loadJob(id, true, tab ?? 'sheets')}
      onDeleted=${(id) => { if (screen.job?.id === id) screen.newJob(); }} />`;
  } else if (view === 'tool') {
    body = html`<${TemplateTool} scanner=${scanner} onClose=${() => setView('scan')} />`;
  } else {
    body = html`<${ScanScreen} screen=${screen} info=${info} scanner=${scanner} status=${status}
      formChoice=${formChoice} setFormChoice=${setFormChoice} formName=${formName}
      message=${message} setMessage=${setMessage} update=${update} openScanner=${openScanner}
      openBlankForms=${() => setBlankForms(true)} openFormRequest=${() => setFormRequest(true)} />`;
  }

  return html`
    <div class="app">
      <${TopBar} info=${info} view=${view} setView=${setView} busy=${screen.busy} openScanner=${openScanner}>
        <${AccountArea} status=${account} setStatus=${setAccount} scanning=${screen.busy}
          onMessage=${(text, kind) => setMessage({ text, kind })} />
      </${TopBar}>
      <main class="body">${body}</main>
      ${scannerDialog && html`<${ScannerDialog} current=${scanner} firstRun=${scannerDialog === 'first'}
        onClose=${() => setScannerDialog(null)} onSaved=${onSaved} wentOnBefore=${readStored(WITHOUT_SCANNER_KEY) === 'evet'}
        onGoOn=${() => { writeStored(WITHOUT_SCANNER_KEY, 'evet'); setScannerDialog(null); }} />`}
      ${blankForms && info && html`<${BlankFormDialog} forms=${info.forms} close=${() => setBlankForms(false)}
        error=${(text) => setMessage({ kind: 'error', text })} />`}
      ${formRequest && html`<${FormRequestDialog} scanner=${scanner} email=${account?.email ?? null}
        close=${() => setFormRequest(false)} />`}
      ${screen.dialogs}
      <${PageDialogs} />
    </div>`;
}
