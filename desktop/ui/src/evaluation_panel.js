// The "Değerlendirme" tab of a job: the scoring settings, the key editor,
// the ranked results with the class filter, the overview, the class
// comparison, the item analysis, the report card window, and the prints and
// the CSV file. It loads the job's answer key and saves it as it changes.

import { useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from './vendor/hooks.js';
import { call, dialog } from './host.js';
import { html } from './html.js';
import { Modal } from './modal.js';
import {
  PENALTY_CHOICES, answerFields, hasMark, keyHasEntries, scoreScale, scoreScales, subjectName, takeKeyFromRow,
} from './answer_key.js';
import {
  SETTLE_DELAY_MS, evaluableForms, evaluationReducer, initialEvaluation, shownFigures, shownForm, summaryToWrite,
} from './evaluation_state.js';
import { figuresInSlices, figuresNow, figuresOf } from './evaluation_figures.js';
import { redrawnOnChange } from './redraw_on_change.js';
import { fieldText } from './sheet_fields.js';
import { classStats } from './statistics.js';
import { resultsCsv } from './results_csv.js';
import { csvFileName } from './file_names.js';
import { KeySaver, recordToWrite } from './key_saver.js';
import { KeyEditor } from './key_editor.js';
import { ClassComparison, ItemAnalysis, ResultsOverview, ResultsTable } from './evaluation_sections.js';
import { ReportCard, ResultList, reportMeta } from './reports.js';
import { printElement } from './printing.js';
import { COMMAND } from './program_names.js';
import { ORG_LIMIT, checkedOrgName } from './stored_settings.js';

const ORG_STORE = 'kavrin-kurum';

function readOrg() {
  try {
    return checkedOrgName(localStorage.getItem(ORG_STORE));
  } catch {
    return '';
  }
}

function writeOrg(text) {
  try {
    localStorage.setItem(ORG_STORE, text);
  } catch {
    // Without storage the name lasts while the panel is open.
  }
}

// The summary that a written key owes (`owed` below), written once made:
// at once when the page is being left (`now`), else in slices.
function payOwedSummary(saver, owed, now) {
  const left = owed.current;
  owed.current = null;
  if (!left) return;
  const write = (figures) => saver.followUp(left.jobId, left.key, figures.summary);
  if (now) write(figuresNow(left.rows, left.form, left.key));
  else figuresInSlices(left.rows, left.form, left.key).done.then(write);
}

// The panel's state (evaluation_state.js) with the program's replies wired
// in: the job's key loaded with the job, saved 500 ms after a change, and at
// once when the panel closes, changes job, or the page is hidden or closed.
// A key file that cannot be read is shown with its error and left alone
// until the user chooses to start a new key. `live` is the state as the
// latest action left it, for replies and timers that outlive a drawing.
// `owed`: the key last written without its own summary, with the pages and
// form to score for it; when the panel closes before the sheets are scored,
// they are scored after it and the summary follows (KeySaver.followUp).
function useEvaluationState(jobId, message) {
  const [, redraw] = useReducer((n) => n + 1, 0);
  const live = useRef(null);
  if (live.current === null) live.current = initialEvaluation(jobId);
  // Another job shown: its state starts now, in this drawing.
  if (live.current.jobId !== jobId) live.current = evaluationReducer(live.current, { type: 'jobShown', jobId });
  const dispatch = useMemo(() => (action) => {
    live.current = evaluationReducer(live.current, action);
    redraw();
  }, []);
  const state = live.current;
  const owed = useRef(null);
  const saver = useMemo(() => new KeySaver({
    save: (id, record) => call(COMMAND.saveKey, { id, key: record }),
    saved: (id, record) => dispatch({ type: 'keyStored', jobId: id, record }),
    failed: (_id, error) => message('error', `Anahtar kaydedilemedi: ${error}`),
  }), []);

  useEffect(() => {
    let current = true;
    call(COMMAND.getKey, { id: jobId }).then(
      (stored) => current && dispatch({ type: 'keyLoaded', jobId, stored }),
      (error) => {
        if (!current) return;
        dispatch({ type: 'keyLoadFailed', jobId, error: String(error) });
        message('error', String(error));
      },
    );
    return () => {
      current = false;
      saver.flush();
      payOwedSummary(saver, owed, false);
    };
  }, [jobId, state.attempt]);

  // A page being left has no time for slices: what is waiting is written
  // with its summary made at once, and so is the summary a written key owes.
  useEffect(() => {
    const flushNow = () => {
      saver.flush({ now: true });
      payOwedSummary(saver, owed, true);
    };
    const onVisibility = () => document.visibilityState === 'hidden' && flushNow();
    window.addEventListener('pagehide', flushNow);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('pagehide', flushNow);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, []);

  // The results follow the typed key once typing pauses.
  useEffect(() => {
    if (state.key === state.scoredKey) return undefined;
    const timer = setTimeout(() => dispatch({ type: 'keySettled' }), SETTLE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [state.key, state.scoredKey]);

  const startAnew = async () => {
    const go = await dialog.ask(
      'Okunamayan anahtar dosyası, ilk girişte yeni anahtarla değiştirilecek. Devam edilsin mi?',
      { title: 'Yeni cevap anahtarı', kind: 'warning', yes: 'Yeni anahtarla başla', no: 'Vazgeç' },
    ).catch(() => false);
    if (go === true) dispatch({ type: 'startedAnew' });
  };
  return { state, dispatch, saver, owed, startAnew };
}

// The figures of the sheets for the key scored, made in slices whenever the
// pages, the form or that key change; the ones before stay on screen meanwhile.
function useFigures(state, dispatch, jobId, rows, form) {
  const { key, scoredKey } = state;
  useEffect(() => {
    if (key === undefined || !form || figuresOf(state.figures, rows, form, scoredKey)) return undefined;
    const run = figuresInSlices(rows, form, scoredKey);
    run.done.then((figures) => dispatch({ type: 'figuresMade', jobId, figures }));
    return run.cancel;
  }, [rows, form, scoredKey, key === undefined, jobId]);
}

// While the sheets are scored: with results on screen (of a key changed since), and without.
const resultsStateText = (shown) => (shown ? 'Sonuçlar anahtara göre güncelleniyor…' : 'Sonuçlar hesaplanıyor…');

// The answer fields of `form` that `key` has an entry for, in any booklet.
const keyedFields = (form, key) => (form && key ? answerFields(form).filter((field) =>
  Object.values(key.forms?.[form.id] ?? {}).some((texts) => hasMark(texts?.[field.name]))) : []);
const NO_RESULTS = [];
const NO_STATS = classStats([]);
const ResultsTableOnChange = redrawnOnChange(ResultsTable);
const ResultsOverviewOnChange = redrawnOnChange(ResultsOverview);
const ClassComparisonOnChange = redrawnOnChange(ClassComparison);
const ItemAnalysisOnChange = redrawnOnChange(ItemAnalysis);

// job: {id, name, created_at}; rows: the page list; info: AppInfo; message(kind, text).
export function EvaluationPanel({ job, rows, info, message }) {
  const [org, setOrg] = useState(readOrg);
  const { state, dispatch, saver, owed, startAnew } = useEvaluationState(job.id, message);
  const { key, scoredKey, lastStored, loadError, chosenForm, classFilter, editorOpen, openCard } = state;

  const readRows = useMemo(() => rows.filter((row) => row.sheet && row.form), [rows]);
  const evaluable = useMemo(() => evaluableForms(info?.forms, readRows), [info, readRows]);
  const form = shownForm(evaluable, chosenForm);

  useFigures(state, dispatch, job.id, readRows, form);
  // At once after drawing, not after the next frame: a page closed right
  // after a keystroke must find that keystroke waiting to be flushed. The
  // record is made when it is written, with the summary of its key when the
  // sheets were scored for it; else with the one on disk, and its own
  // follows (at once when the page is being left).
  useLayoutEffect(() => {
    if (key === undefined) return;
    const jobId = job.id;
    saver.change(jobId, (now) => {
      let summary = form ? summaryToWrite(state, readRows, form, key) : null;
      const own = !form || figuresOf(state.figures, readRows, form, key);
      if (!own && now) summary = figuresNow(readRows, form, key).summary;
      const record = recordToWrite(lastStored, key, summary);
      if (record !== null) owed.current = own || now ? null : { jobId, rows: readRows, form, key };
      return record;
    });
  }, [key, lastStored, form, readRows, job.id, state.figures]);

  const onKeyText = useMemo(() => (formId, booklet, field, text) =>
    dispatch({ type: 'keyTyped', jobId: job.id, form: formId, booklet, field, text }), [job.id]);
  const onSubjectName = useMemo(() => (field, text) =>
    dispatch({ type: 'subjectNamed', jobId: job.id, field, text }), [job.id]);
  const openCardOf = useMemo(() => (sheetKey) => dispatch({ type: 'cardOpened', sheetKey }), []);

  // The results on screen, and the key they were scored with.
  const { figures, current } = shownFigures(state, readRows, form);
  const shownKey = figures ? figures.key : scoredKey;
  const results = figures ? figures.results : NO_RESULTS;
  const stats = figures ? figures.stats : NO_STATS;
  const filtered = useMemo(() => (classFilter === '' ? results : results.filter((r) => r.klass === classFilter)),
    [results, classFilter]);
  const scoredFiltered = useMemo(() => filtered.filter((r) => r.error === null), [filtered]);
  // The subjects with a key: in the results shown, and as typed.
  const keyedSubjects = useMemo(() => keyedFields(form, shownKey), [form, shownKey]);
  const keyedNow = useMemo(() => keyedFields(form, key), [form, key]);

  if (key === undefined) {
    if (loadError !== null) {
      return html`
        <section class="evaluation">
          <p class="msg error">Cevap anahtarı okunamadı: ${loadError}</p>
          <p class="muted">Anahtar dosyasına siz seçmedikçe dokunulmaz.</p>
          <div class="row">
            <button class="btn" onClick=${() => dispatch({ type: 'retried' })}>Yeniden dene</button>
            <button class="btn ghost" onClick=${startAnew}>Yeni anahtarla başla</button>
          </div>
        </section>`;
    }
    return html`<section class="evaluation"><p class="muted">Yükleniyor…</p></section>`;
  }
  if (!form) {
    return html`
      <section class="evaluation empty-state">
        <div class="empty-sign" aria-hidden="true">✓</div>
        <p>Değerlendirilecek kağıt yok.</p>
        <p class="muted">Bu sınava cevap alanı olan bir optik form okutun; sonra cevap anahtarını girin.</p>
      </section>`;
  }

  const scale = scoreScale(shownKey);
  const keySheets = readRows.filter((row) => (key.keySheets || []).includes(row.key));
  const manyClasses = stats.classes.length > 1;
  const meta = reportMeta(job, org, form, shownKey, stats);
  const open = editorOpen ?? !keyHasEntries(key.forms);
  const subjectOf = (field) => subjectName(shownKey, field);

  const takeFromPage = (pageKey) => {
    const taken = takeKeyFromRow(key, readRows.find((row) => row.key === pageKey), form);
    if (!taken) return;
    dispatch({ type: 'keyTaken', jobId: job.id, key: taken.key });
    message(taken.message.kind, taken.message.text);
  };

  const saveCsv = async () => {
    try {
      const path = await dialog.save({
        defaultPath: csvFileName(job.name, form.id),
        filters: [{ name: 'Excel (CSV)', extensions: ['csv'] }],
      });
      if (!path) return;
      await call(COMMAND.saveText, { path, text: resultsCsv(filtered, subjectOf, scale) });
      message('info', `Sonuçlar kaydedildi: ${path}`);
    } catch (failure) {
      message('error', String(failure));
    }
  };
  const printList = () => printElement(html`<${ResultList} results=${filtered} meta=${meta}
    title=${classFilter ? `${classFilter} sınıfı sonuç listesi` : 'Sonuç listesi'} />`);
  const printCards = (list) => printElement(html`${list.map((r) => html`<${ReportCard} result=${r} meta=${meta} />`)}`);
  const setClassFilter = (klass) => dispatch({ type: 'classChosen', klass });
  const setOpenCard = openCardOf;

  const cardAt = scoredFiltered.findIndex((r) => r.sheet.key === openCard);
  return html`
    <section class="evaluation">
      <div class="settings-row">
        ${evaluable.length > 1 && html`
          <label>Form
            <select value=${form.id} onChange=${(e) => dispatch({ type: 'formChosen', form: e.currentTarget.value })}>
              ${evaluable.map((f) => html`<option value=${f.id}>${f.name}</option>`)}
            </select>
          </label>`}
        <label title="Net = Doğru − Yanlış ÷ bu sayı">Yanlış
          <select value=${String(key.penalty)} onChange=${(e) => dispatch({ type: 'penaltyChosen', penalty: Number(e.currentTarget.value) })}>
            ${PENALTY_CHOICES.map((c) => html`<option value=${String(c.value)}>${c.label}</option>`)}
          </select>
        </label>
        <label title="Puan = toplam net ÷ soru sayısı × bu sayı">Puan
          <select value=${String(scoreScale(key))} onChange=${(e) => dispatch({ type: 'scaleChosen', scale: Number(e.currentTarget.value) })}>
            ${scoreScales.map((s) => html`<option value=${String(s)}>${s} üzerinden</option>`)}
          </select>
        </label>
        <label title="Karnelerin ve listelerin üstünde yazar; bu bilgisayarda hatırlanır">Kurum adı
          <input maxLength=${ORG_LIMIT} placeholder="ör. Başarı Etüt Merkezi" value=${org}
            onInput=${(e) => { setOrg(e.currentTarget.value); writeOrg(e.currentTarget.value); }} />
        </label>
        <span class="muted">Anahtar değiştikçe kaydedilir.</span>
      </div>

      <${KeyEditor} form=${form} keyValue=${key} rows=${readRows} open=${open}
        onKeyText=${onKeyText} onSubjectName=${onSubjectName}
        onTakeFromPage=${takeFromPage} onToggle=${(next) => dispatch({ type: 'editorToggled', open: next })} />

      ${keySheets.length > 0 && html`
        <div class="key-sheets">
          <span class="muted">Cevap anahtarı kağıdı (sonuçlara katılmaz):</span>
          ${keySheets.map((row) => {
            const booklet = fieldText(row.sheet, 'kitapcik');
            return html`<span class="chip">${row.page}. kağıt${booklet ? ` · ${booklet}` : ''}
              <button class="link" title="Öğrenci kağıdı olarak sonuçlara geri al"
                onClick=${() => dispatch({ type: 'keySheetRemoved', pageKey: row.key })}>×</button></span>`;
          })}
        </div>`}

      ${keyedNow.length === 0 && html`<p class="muted">Sonuçlar için yukarıya en az bir dersin cevap anahtarını girin ya da cevap anahtarı olarak kodlanmış kağıdı seçin.</p>`}
      <p class="muted results-state" role="status">${keyedNow.length > 0 && !current ? resultsStateText(figures !== null && keyedSubjects.length > 0) : ''}</p>
      ${keyedSubjects.length > 0 && figures && html`
          <div class="results-toolbar">
            <div class="toolbar-left">
              <h2>Sonuçlar</h2>
              ${manyClasses && html`
                <div class="tabs class-tabs" role="tablist" aria-label="Sınıf / şube">
                  <button role="tab" aria-selected=${classFilter === ''} class=${classFilter === '' ? 'tab on' : 'tab'}
                    onClick=${() => setClassFilter('')}>Tümü <small>${stats.all.count}</small></button>
                  ${stats.classes.map((g) => html`
                    <button role="tab" aria-selected=${classFilter === g.klass} class=${classFilter === g.klass ? 'tab on' : 'tab'}
                      onClick=${() => setClassFilter(g.klass)}>${g.klass} <small>${g.count}</small></button>`)}
                </div>`}
            </div>
            <div class="toolbar-right">
              <button class="btn" disabled=${!current || filtered.length === 0} onClick=${printList}
                title="Sıralı listeyi yazdırır (PDF için yazdırma penceresinde “Dosyaya yazdır” ya da “PDF olarak kaydet” seçin)">Listeyi yazdır</button>
              <button class="btn" disabled=${!current || scoredFiltered.length === 0} onClick=${() => printCards(scoredFiltered)}
                title="Her öğrenciye bir sayfa karne">Karneleri yazdır (${scoredFiltered.length})</button>
              <button class="btn primary" disabled=${!current || filtered.length === 0} onClick=${saveCsv}>Excel'e aktar (CSV)</button>
            </div>
          </div>
          <${ResultsOverviewOnChange} results=${filtered} keyValue=${shownKey} />
          <${ResultsTableOnChange} results=${filtered} keyValue=${shownKey} subjects=${keyedSubjects} manyClasses=${manyClasses}
            openCard=${setOpenCard} />
          ${manyClasses && html`<${ClassComparisonOnChange} stats=${stats} keyValue=${shownKey} />`}
          <${ItemAnalysisOnChange} form=${form} keyValue=${shownKey} results=${filtered} />`}

      ${cardAt >= 0 && html`
        <${Modal} label="Karne" className="card-window" onClose=${() => setOpenCard(null)}>
            <div class="card-bar">
              <button class="btn small" disabled=${cardAt === 0} onClick=${() => setOpenCard(scoredFiltered[cardAt - 1].sheet.key)}>← Önceki</button>
              <span>${cardAt + 1} / ${scoredFiltered.length}</span>
              <button class="btn small" disabled=${cardAt === scoredFiltered.length - 1}
                onClick=${() => setOpenCard(scoredFiltered[cardAt + 1].sheet.key)}>Sonraki →</button>
              <button class="btn small" onClick=${() => printCards([scoredFiltered[cardAt]])}>Yazdır</button>
              <button class="btn small ghost" onClick=${() => setOpenCard(null)}>Kapat</button>
            </div>
            <div class="card-scroll"><${ReportCard} result=${scoredFiltered[cardAt]} meta=${meta} /></div>
        </${Modal}>`}
    </section>`;
}
