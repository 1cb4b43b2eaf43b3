// The scan screen: the scanner card, the scan settings and the scan box in
// the sidebar; the job bar, the page toolbar and the page table in the main
// area; the review panel of the active page. `useScanScreen` wires the
// program's events and replies into the screen's state (scan_screen_state.js)
// and holds its operations (sessions, jobs, deletion, corrections); the
// components draw it.

import { useEffect, useMemo, useRef, useState } from './vendor/hooks.js';
import { call, dialog, listen } from './host.js';
import { html } from './html.js';
import { dateTimeTextOfSeconds } from './turkish_text.js';
import { finishedMessage, importable, interruptedSessionMessage, pageCounts, removalQuestion, removalSubject, storedPage } from './page_rows.js';
import { INITIAL_SCAN_SCREEN, cellCorrection, rereadForm, rereadToSend, scanScreenReducer } from './scan_screen_state.js';
import { SILENT_SCANNER_NOTE, scannerLine, scannerStatusLine } from './scanner_texts.js';
import { stageFiles } from './drop_staging.js';
import { JobPicker } from './job_history.js';
import { JobRenamer } from './job_renamer.js';
import { MessageBar, UpdateBar } from './bars.js';
import { PageTable } from './page_table.js';
import { ReviewPanel } from './review_panel.js';
import { EvaluationPanel } from './evaluation_panel.js';
import { TextExportControls } from './text_export_view.js';
import { COMMAND, EVENT } from './program_names.js';

const IMPORT_FILTER = { name: 'PDF veya görüntü', extensions: ['pdf', 'jpg', 'jpeg', 'png'] };
const ONLY_IMAGES_TEXT = 'Yalnızca PDF, JPG ve PNG dosyaları okunur.';
const BUSY_DROP_TEXT = 'Süren tarama bitince yeniden bırakın.';
// The page's whole record could not be had: its cells are shown without their crops.
const MEASURES_FAILED_TEXT = 'Kağıdın hücre görüntüleri gösterilemiyor: ';

// status: the chosen scanner's last state, null while it does not answer.
export function useScanScreen({ scanner, status, formChoice, setMessage, setView, setAccount }) {
  // Listeners and dialogs outlive the render that made them, and a render
  // comes only after the actions that ask for it: operations read the screen
  // (and the form chosen with it) through `live`, which every action moves on
  // at once. Each action is reduced once, and the render shows what it gave:
  // reduced again by the render, the opening of a large job made its rows twice.
  const reduced = useRef(INITIAL_SCAN_SCREEN);
  const [state, show] = useState(INITIAL_SCAN_SCREEN);
  const live = useRef(null);
  live.current = { ...state, formChoice };
  const dispatch = (action) => {
    reduced.current = scanScreenReducer(reduced.current, action);
    live.current = { ...reduced.current, formChoice: live.current.formChoice };
    show(reduced.current);
  };

  // The one error path: a failed call or dialog says why in the message bar,
  // and `undo` gives back what the screen took for the call.
  const attempt = async (work, { undo = null, prefix = '' } = {}) => {
    try {
      return await work();
    } catch (error) {
      if (undo) dispatch(undo);
      setMessage({ kind: 'error', text: `${prefix}${error}` });
      return undefined;
    }
  };

  const refreshAccount = () => call(COMMAND.accountStatus).then(setAccount, () => {});

  const newJob = () => {
    dispatch({ type: 'jobClosed' });
    setMessage(null);
  };

  // When the job opened: {notice}, the message it was opened with (or null).
  const loadJob = (id, switchView = true, toTab = 'sheets') => attempt(async () => {
    const opened = await call(COMMAND.openJob, { id, measures: false });
    dispatch({ type: 'jobOpened', opened, tab: switchView ? toTab : undefined });
    // Told once: the program forgets the interrupted session as it says it.
    const notice = interruptedSessionMessage(opened.interrupted_session);
    setMessage(notice);
    if (switchView) setView('scan');
    return { notice };
  });

  // target: undefined (the open job), {name} for a new job, or {append: id}.
  const startSession = (command, args, target) => {
    const now = live.current;
    if (!now.job && !target) {
      dispatch({ type: 'sessionAsked', command, args });
      return undefined;
    }
    setMessage(null);
    dispatch({ type: 'sessionStarting' });
    const append = target ? (target.append ?? null) : now.job.id;
    return attempt(async () => {
      const summary = await call(command, {
        ...args,
        form: now.formChoice === 'auto' ? null : now.formChoice,
        append,
        name: target?.name ?? null,
      });
      dispatch({ type: 'sessionStarted', summary, append: Boolean(target?.append) });
      refreshAccount();
    }, { undo: { type: 'sessionRefused', name: target?.name } });
  };

  const pickerDone = async (outcome) => {
    const request = state.pending;
    dispatch({ type: 'pickerClosed' });
    if (!request || !outcome) return;
    if (outcome.name !== undefined) return startSession(request.command, request.args, { name: outcome.name });
    const opened = await loadJob(outcome.id, false);
    if (!opened) return undefined;
    const started = startSession(request.command, request.args, { append: outcome.id });
    // The session continues the job: what its opening said stays in view.
    if (opened.notice) setMessage(opened.notice);
    return started;
  };

  const startScan = () => {
    if (!scanner) return;
    const { settings } = state;
    startSession(COMMAND.startScan, { scanner, options: { source: 'Feeder', dpi: settings.dpi, duplex: settings.duplex, color: true } });
  };

  const startImport = () => attempt(async () => {
    const chosen = await dialog.open({ multiple: true, filters: [IMPORT_FILTER] });
    const paths = chosen == null ? [] : Array.isArray(chosen) ? chosen : [chosen];
    if (paths.length > 0) startSession(COMMAND.importImages, { paths });
  });

  // Dropped files are refused while a session runs, and when none can be read.
  const dropRefusal = (names) => {
    if (!names.some(importable)) return ONLY_IMAGES_TEXT;
    return live.current.busy ? BUSY_DROP_TEXT : null;
  };

  const onFilesDropped = (paths) => {
    const refusal = dropRefusal(paths);
    if (refusal) return setMessage({ kind: 'error', text: refusal });
    setView('scan');
    startSession(COMMAND.importImages, { paths: paths.filter(importable) });
  };

  // A browser gives the dropped files' contents: they are staged first.
  const onBrowserDrop = (files) => {
    const refusal = dropRefusal(files.map((file) => file.name));
    if (refusal) return setMessage({ kind: 'error', text: refusal });
    return attempt(async () => onFilesDropped(await stageFiles(files.filter((file) => importable(file.name)))));
  };

  const removePages = (keys) => attempt(async () => {
    const now = live.current;
    if (!now.job || keys.length === 0) return;
    const { rows: doomed, subject, all } = removalSubject(now.rows, keys);
    if (doomed.length === 0) return;
    const yes = await dialog.ask(removalQuestion(subject, all), { title: 'Kağıt sil', kind: 'warning', yes: 'Sil', no: 'Vazgeç', destructive: true });
    if (!yes) return;
    const summary = await call(COMMAND.deletePages, { id: now.job.id, pages: doomed.map((row) => row.page) });
    dispatch({ type: 'pagesRemoved', keys: doomed.map((row) => row.key), all, summary });
    setMessage({ kind: 'info', text: `${subject} silindi.` });
  });

  const renamer = useRef(null);
  renamer.current ??= new JobRenamer((id, name) => call(COMMAND.renameJob, { id, name }));
  const rename = (text) => {
    const { job } = live.current;
    if (!job) return undefined;
    const answer = renamer.current.rename(job.id, job.name, text);
    if (!answer) return undefined;
    return attempt(async () => dispatch({ type: 'jobRenamed', job: await answer }));
  };

  const editCell = (key, field, index, value) => {
    const row = cellCorrection(live.current, key, field, index, value);
    if (!row) return undefined;
    dispatch({ type: 'cellCorrected', row });
    return attempt(() => call(COMMAND.savePage, { page: storedPage(row) }), { prefix: 'Düzeltme kaydedilemedi: ' });
  };

  // The page of row `key` read again with `form`: see scan_screen_state.js.
  const sendReread = (key) => {
    const next = rereadToSend(live.current, key);
    if (!next) return;
    const row = live.current.rows.find((r) => r.key === key);
    if (!row) {
      dispatch({ type: 'rereadFailed', key, ticket: next.ticket });
      return;
    }
    dispatch({ type: 'rereadSent', key, ticket: next.ticket });
    call(COMMAND.rereadPage, { session: row.session, page: row.page, image: row.image, form: next.form }).then(
      (result) => dispatch({ type: 'pageReread', key, ticket: next.ticket, result }),
      (error) => {
        if (live.current.rereads[key]?.ticket === next.ticket) setMessage({ kind: 'error', text: String(error) });
        dispatch({ type: 'rereadFailed', key, ticket: next.ticket });
      },
    ).then(() => sendReread(key));
  };
  const reread = (key, form) => {
    dispatch({ type: 'rereadChosen', key, form });
    sendReread(key);
  };

  // The review panel's crops need the measures that a job's page list leaves
  // out: the page's whole record is asked for once its row is shown there.
  const shown = state.rows.find((row) => row.key === state.active);
  const wanting = shown?.measured === false ? shown : null;
  useEffect(() => {
    if (!wanting) return;
    call(COMMAND.getPage, { id: wanting.session, page: wanting.page }).then(
      (record) => dispatch({ type: 'measuresLoaded', key: wanting.key, record }),
      (error) => setMessage({ kind: 'error', text: `${MEASURES_FAILED_TEXT}${error}` }),
    );
  }, [wanting?.key]);

  useEffect(() => {
    const dragging = (on) => dispatch({ type: 'dragChanged', dragging: on });
    const stops = [
      listen(EVENT.scanPage, (result) => dispatch({ type: 'pageRead', result })),
      listen(EVENT.scanFinished, (finished) => {
        dispatch({ type: 'sessionFinished' });
        refreshAccount();
        call(COMMAND.listJobs).then((jobs) => dispatch({ type: 'jobsListed', jobs, session: finished.session }), () => {});
        setMessage(finishedMessage(finished));
      }),
      // The window reports drags with the files' paths.
      listen(EVENT.dragEnter, () => dragging(true)),
      listen(EVENT.dragOver, () => dragging(true)),
      listen(EVENT.dragLeave, () => dragging(false)),
      listen(EVENT.dragDrop, (payload) => {
        dragging(false);
        onFilesDropped(Array.isArray(payload?.paths) ? payload.paths : []);
      }),
    ];
    // A browser reports them as page events with the files' contents.
    const hasFiles = (event) => [...(event.dataTransfer?.types || [])].includes('Files');
    const over = (event) => {
      if (!hasFiles(event)) return;
      event.preventDefault();
      dragging(true);
    };
    const leave = (event) => {
      if (event.relatedTarget === null) dragging(false);
    };
    const drop = (event) => {
      if (!hasFiles(event)) return;
      event.preventDefault();
      dragging(false);
      onBrowserDrop([...event.dataTransfer.files]);
    };
    const windowListeners = [['dragenter', over], ['dragover', over], ['dragleave', leave], ['drop', drop]];
    for (const [name, listener] of windowListeners) window.addEventListener(name, listener);
    return () => {
      stops.forEach((stop) => stop());
      for (const [name, listener] of windowListeners) window.removeEventListener(name, listener);
    };
  }, []);

  const dialogs = html`
    ${state.pending && html`<${JobPicker} onCancel=${() => pickerDone(null)} onNew=${(name) => pickerDone({ name })}
      onPick=${(id) => pickerDone({ id })} initialName=${state.typedName}
      note=${state.pending.command === COMMAND.startScan && scanner && !status ? SILENT_SCANNER_NOTE : null} />`}
    ${state.dragging && html`<${DropLayer} job=${state.job} />`}`;

  return {
    ...state,
    setActive: (key) => dispatch({ type: 'activeChosen', key }),
    setSelection: (selection) => dispatch({ type: 'selectionChosen', selection }),
    setTab: (tab) => dispatch({ type: 'tabChosen', tab }),
    setSettings: (settings) => dispatch({ type: 'settingsChosen', settings }),
    dialogs, newJob, loadJob, startSession, startScan, startImport, removePages, rename, editCell, reread,
  };
}

function DropLayer({ job }) {
  return html`
    <div class="drop-layer">
      <div class="drop-card">
        <b>PDF, JPG ya da PNG bırakın</b>
        <div>${job ? `Kağıtlar "${job.name}" sınavına eklenir.` : 'Bırakınca sınavın adı sorulur.'} Boş sayfalar atlanır.</div>
      </div>
    </div>`;
}

function ScannerCard({ scanner, status, busy, openScanner }) {
  const line = scannerStatusLine(status);
  return html`
    <section class="side-section">
      <div class="side-head">
        <h2 class="section-title">Yazıcı</h2>
        <button class="link" disabled=${busy} onClick=${openScanner}>Değiştir</button>
      </div>
      ${scanner
        ? html`<div class="scanner-card chosen">
            <b>${scanner.name}</b>
            <div class="muted small">${scannerLine(scanner)}</div>
            <div class=${`small scanner-state ${line.loaded ? 'ok' : 'muted'}`}>${line.text}</div>
          </div>`
        : html`<p class="muted">Yazıcı seçilmedi. <button class="link" onClick=${openScanner}>Yazıcı seç</button></p>`}
    </section>`;
}

function ScanSettings({ info, scanner, screen, formChoice, setFormChoice, openBlankForms, openFormRequest }) {
  const { busy, settings, setSettings } = screen;
  const forms = info?.forms || [];
  return html`
    <section class="side-section">
      <h2 class="section-title">Tarama ayarları</h2>
      <label class="field">Form
        <select value=${formChoice} disabled=${busy} title="Otomatik: her kağıdın formu kendiliğinden tanınır; karışık tomar da okunur"
          onChange=${(e) => setFormChoice(e.currentTarget.value)}>
          <option value="auto">Otomatik tanı</option>
          ${forms.map((form) => html`<option key=${form.id} value=${form.id}>${form.name}</option>`)}
        </select>
      </label>
      ${openFormRequest && html`<button class="link" onClick=${openFormRequest}>Optiğiniz listede yok mu? Gönderin</button>`}
      ${forms.some((form) => form.printable) && html`<button class="link" onClick=${openBlankForms}>Boş optik yazdır</button>`}
      <label class="field">Çözünürlük
        <select value=${String(settings.dpi)} disabled=${busy}
          onChange=${(e) => setSettings({ ...settings, dpi: Number(e.currentTarget.value) })}>
          <option value="200">200 DPI (hızlı)</option>
          <option value="300">300 DPI (önerilen)</option>
        </select>
      </label>
      <label class="tick">
        <input type="checkbox" checked=${settings.duplex} disabled=${busy || !scanner?.duplex}
          onChange=${(e) => setSettings({ ...settings, duplex: e.currentTarget.checked })} />
        Çift yüz tara
      </label>
    </section>`;
}

function ScanBox({ screen, scanner, status }) {
  const { busy, job } = screen;
  const empty = status?.adf_state === 'ScannerAdfEmpty';
  const label = empty ? 'Besleyiciye kağıt koyun' : job ? 'Tara ve ekle' : 'Tara';
  return html`
    <section class="scan-box">
      ${!busy && html`<div class="target-box">
        ${job
          ? html`<div class="small muted">Kağıtlar eklenecek sınav</div>
              <b class="ellipsis" title=${job.name}>${job.name}</b>
              <div class="small">${job.pages} kağıt</div>`
          : html`<div class="small muted">Taramadan önce sınavın adı sorulur.</div>`}
      </div>`}
      ${busy
        ? html`<button class="btn danger big" onClick=${() => call(COMMAND.cancelScan).catch(() => {})}>Durdur</button>`
        : html`<button class="btn primary big" disabled=${!scanner || !scanner.has_adf || empty}
            onClick=${screen.startScan}>${label}</button>`}
      <p class="small muted">${busy ? 'Taranıyor… kağıtlar geldikçe okunuyor.'
        : 'Optik formları besleyiciye yüzü yukarı, üst kenar önde gelecek şekilde yerleştirin.'}</p>
      <button class="link" disabled=${busy} onClick=${screen.startImport}>Dosyadan içe aktar (PDF, JPG, PNG)</button>
    </section>`;
}

const JOB_NAME_HINT = 'Sınav adı (ör. Yıldızlar Yarışıyor — 1. deneme). Dosya adı olarak da kullanılır.';

// Whether the text of input `node` is wider than its box (shown cut with an ellipsis).
const textIsCut = (node) => node !== null && node.scrollWidth > node.clientWidth;

// The field's hint is its help, unless its name is cut: then the whole name.
function JobNameField({ job, rename }) {
  const [text, setText] = useState(job.name);
  const [cut, setCut] = useState(false);
  const field = useRef(null);
  useEffect(() => setText(job.name), [job.id, job.name]);
  useEffect(() => {
    const measure = () => setCut(textIsCut(field.current));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(field.current);
    return () => observer.disconnect();
  }, [text]);
  return html`
    <input class="job-name" ref=${field} aria-label="Sınav adı" value=${text}
      title=${cut ? text : JOB_NAME_HINT}
      onInput=${(e) => setText(e.currentTarget.value)}
      onBlur=${() => rename(text)}
      onKeyDown=${(e) => { if (e.key === 'Enter') e.currentTarget.blur(); }} />`;
}

function JobBar({ screen }) {
  const { job, busy, tab, setTab } = screen;
  const forms = Array.isArray(job.forms) ? job.forms : [];
  return html`
    <div class="job-bar">
      <div class="job-title">
        <${JobNameField} job=${job} rename=${screen.rename} />
        <div class="small muted">${dateTimeTextOfSeconds(job.created_at)}${job.runs > 1 ? ` · ${job.runs} tomar` : ''}${forms.length > 1 ? ` · ${forms.length} farklı optik` : ''}</div>
      </div>
      <div class="tabs" role="tablist">
        <button role="tab" class=${`tab ${tab === 'sheets' ? 'on' : ''}`} aria-selected=${tab === 'sheets'} onClick=${() => setTab('sheets')}>Kağıtlar</button>
        <button role="tab" class=${`tab ${tab === 'eval' ? 'on' : ''}`} aria-selected=${tab === 'eval'} disabled=${busy} onClick=${() => setTab('eval')}>Değerlendirme</button>
      </div>
      <button class="btn ghost small" disabled=${busy} onClick=${screen.newJob}>Yeni sınav</button>
    </div>`;
}

// A count of the toolbar: `parts` are its words after the number, those
// marked `true` left out where the toolbar is narrow (beside the review
// panel in a laptop's window), which keeps it on one line; the whole text is
// its hint.
function CountBadge({ kind, count, parts }) {
  const whole = `${count} ${parts.map(([words]) => words).join('')}`;
  return html`
    <span class=${`badge ${kind}`} title=${whole}>${count} ${parts.map(([words, wide]) =>
      (wide ? html`<span class="wide-words">${words}</span>` : words))}</span>`;
}

function Toolbar({ screen, counts, info, formName, say }) {
  const { selection, busy } = screen;
  return html`
    <div class="toolbar">
      <div class="toolbar-left">
        <span><b>${counts.read}</b> kağıt okundu</span>
        ${counts.issues > 0 && html`<${CountBadge} kind="warn" count=${counts.issues}
          parts=${[['hücre ', true], ['kontrol'], [' bekliyor', true]]} />`}
        ${counts.failed > 0 && html`<${CountBadge} kind="err" count=${counts.failed} parts=${[['sayfa ', true], ['okunamadı']]} />`}
        ${counts.repeated > 0 && html`<${CountBadge} kind="err" count=${counts.repeated}
          parts=${[['tekrar'], [' okutulmuş kağıt', true]]} />`}
        ${selection.size > 0 && html`
          <b>${selection.size} kağıt seçili</b>
          <button class="btn danger small" disabled=${busy} onClick=${() => screen.removePages([...selection])}>Sil</button>
          <button class="link small" onClick=${() => screen.setSelection(new Set())}>Seçimi kaldır</button>`}
      </div>
      ${info && html`<${TextExportControls} rows=${screen.rows} forms=${info.forms} jobId=${screen.job?.id ?? null} jobName=${screen.job?.name ?? ''}
        issueCount=${counts.issues} formName=${formName} message=${say} sessionRuns=${busy} />`}
    </div>`;
}

function EmptyPages() {
  return html`
    <div class="empty">
      <div class="empty-sign" aria-hidden="true">▤</div>
      <p>Henüz kağıt yok.</p>
      <p class="muted">Kağıtları besleyiciye koyup <b>Tara</b>'ya basın; önce sınavın adı sorulur. Önceki sınavlar <b>Sınavlar</b> menüsünde.</p>
    </div>`;
}

// The review panel opened from the keyboard takes the focus on its heading.
function focusReviewPanel() {
  requestAnimationFrame(() => document.querySelector('.review h2')?.focus());
}

// Closing the panel from the keyboard gives the focus back to its row.
function focusRow(key) {
  requestAnimationFrame(() => document.querySelector(`table.pages tr[data-key="${CSS.escape(key)}"]`)?.focus());
}

export function ScanScreen({ screen, info, scanner, status, formChoice, setFormChoice, formName, message, setMessage, update, openScanner, openBlankForms, openFormRequest }) {
  const say = (kind, text) => setMessage({ kind, text });
  const { job, tab, rows, active, busy } = screen;
  const counts = useMemo(() => pageCounts(rows), [rows]);
  const activeIndex = rows.findIndex((row) => row.key === active);
  const showEval = job && tab === 'eval' && info;
  return html`
    <aside class="sidebar">
      <${ScannerCard} scanner=${scanner} status=${status} busy=${busy} openScanner=${openScanner} />
      <${ScanSettings} info=${info} scanner=${scanner} screen=${screen} formChoice=${formChoice} setFormChoice=${setFormChoice}
        openBlankForms=${openBlankForms} openFormRequest=${openFormRequest} />
      <div class="stretch"></div>
      <${ScanBox} screen=${screen} scanner=${scanner} status=${status} />
    </aside>
    <section class="main">
      <${UpdateBar} update=${update} busy=${busy} setMessage=${setMessage} />
      <${MessageBar} message=${message} setMessage=${setMessage} />
      ${job && html`<${JobBar} screen=${screen} />`}
      ${showEval
        ? html`<${EvaluationPanel} job=${job} rows=${rows} info=${info} message=${say} />`
        : html`
          <${Toolbar} screen=${screen} counts=${counts} info=${info} formName=${formName} say=${say} />
          ${rows.length === 0 ? html`<${EmptyPages} />` : html`<${PageTable} screen=${screen} counts=${counts} formName=${formName}
            onOpen=${(key) => { screen.setActive(key); focusReviewPanel(); }} />`}`}
    </section>
    ${activeIndex >= 0 && info && tab === 'sheets' && html`
      <${ReviewPanel} row=${rows[activeIndex]} position=${activeIndex} info=${info} rereadForm=${rereadForm(screen, active)}
        onCorrect=${(field, index, value) => screen.editCell(active, field, index, value)}
        onReread=${(form) => screen.reread(active, form)}
        onDelete=${busy ? null : () => screen.removePages([active])}
        onClose=${() => { screen.setActive(null); focusRow(active); }} />`}`;
}
