// The "Değerlendirme" tab of a job: the scoring settings, the key editor,
// the ranked results with the class filter, the overview, the class
// comparison, the item analysis, the report card window, and the prints and
// the CSV file. It loads the job's answer key and saves it as it changes.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from './vendor/hooks.js';
import { call, dialog } from './host.js';
import { html } from './html.js';
import { Modal } from './modal.js';
import {
  PENALTY_CHOICES, answerFields, defaultAnswerKey, hasMark, keyHasEntries, readStoredKey, scoreScale, scoreScales,
  subjectName, takeKeyFromRow, withKeySheetRemoved, withKeyText, withSubjectName,
} from './answer_key.js';
import { fieldText } from './sheet_fields.js';
import { evaluate } from './scoring.js';
import { classStats, evaluationSummary } from './statistics.js';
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

// The key of a job: loaded with the job, saved 500 ms after a change, and at
// once when the panel closes, changes job, or the page is hidden or closed.
// A key file that cannot be read is shown with its error and left alone
// until the user chooses to start a new key.
function useJobKey(jobId, summaryOf, message) {
  // The key belongs to the job it was loaded for; while another job's key is
  // held, the panel is loading and nothing is saved for the new job.
  const [held, setHeld] = useState({ jobId: null, key: undefined, lastStored: undefined });
  const [loadError, setLoadError] = useState(null);
  const [attempt, setAttempt] = useState(0);
  const saver = useMemo(() => new KeySaver({
    save: (id, record) => call(COMMAND.saveKey, { id, key: record }),
    saved: (id, record) => setHeld((h) => (h.jobId === id ? { ...h, lastStored: record } : h)),
    failed: (_id, error) => message('error', `Anahtar kaydedilemedi: ${error}`),
  }), []);

  useEffect(() => {
    let current = true;
    setLoadError(null);
    call(COMMAND.getKey, { id: jobId }).then(
      (stored) => {
        if (!current) return;
        const key = stored == null ? defaultAnswerKey() : readStoredKey(stored);
        setHeld({ jobId, key, lastStored: stored ?? null });
      },
      (error) => {
        if (!current) return;
        setLoadError(String(error));
        message('error', String(error));
      },
    );
    return () => {
      current = false;
      saver.flush();
    };
  }, [jobId, attempt]);

  useEffect(() => {
    const flushNow = () => saver.flush();
    const onVisibility = () => document.visibilityState === 'hidden' && saver.flush();
    window.addEventListener('pagehide', flushNow);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('pagehide', flushNow);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, []);

  const mine = held.jobId === jobId;
  const key = mine ? held.key : undefined;
  const summary = key === undefined ? null : summaryOf(key);
  // At once after drawing, not after the next frame: a page closed right
  // after a keystroke must find that keystroke waiting to be flushed.
  useLayoutEffect(() => {
    if (mine) saver.change(jobId, recordToWrite(held.lastStored, key, summary));
  }, [key, held.lastStored, summary, jobId]);

  const setKey = (next) => setHeld((h) => (h.jobId === jobId ? { ...h, key: next } : h));
  const startAnew = async () => {
    const go = await dialog.ask(
      'Okunamayan anahtar dosyası, ilk girişte yeni anahtarla değiştirilecek. Devam edilsin mi?',
      { title: 'Yeni cevap anahtarı', kind: 'warning', yes: 'Yeni anahtarla başla', no: 'Vazgeç' },
    ).catch(() => false);
    if (go !== true) return;
    setLoadError(null);
    setHeld({ jobId, key: defaultAnswerKey(), lastStored: null });
  };
  return { key, setKey, loadError: mine ? null : loadError, retry: () => setAttempt((n) => n + 1), startAnew };
}

// job: {id, name, created_at}; rows: the page list; info: AppInfo; message(kind, text).
export function EvaluationPanel({ job, rows, info, message }) {
  const [chosenForm, setChosenForm] = useState(null);
  const [classFilter, setClassFilter] = useState('');
  const [editorOpen, setEditorOpen] = useState(null);
  const [openCard, setOpenCard] = useState(null);
  const [org, setOrg] = useState(readOrg);

  const readRows = useMemo(() => rows.filter((row) => row.sheet && row.form), [rows]);
  const evaluable = useMemo(() => (info?.forms || []).filter(
    (form) => answerFields(form).length > 0 && readRows.some((row) => row.form === form.id)), [info, readRows]);
  const form = evaluable.find((f) => f.id === chosenForm) ?? evaluable[0] ?? null;

  // Results and statistics are remade whenever the key, the pages or the form change.
  const figuresOf = (key) => {
    if (!form) return { results: [], stats: classStats([]) };
    const results = evaluate(readRows, form, key);
    return { results, stats: classStats(results) };
  };
  const memo = useRef({});
  const figures = (key) => {
    const m = memo.current;
    if (m.key !== key || m.rows !== readRows || m.form !== form) {
      memo.current = { key, rows: readRows, form, ...figuresOf(key) };
      memo.current.summary = evaluationSummary(memo.current.results, memo.current.stats, key);
    }
    return memo.current;
  };
  const { key, setKey, loadError, retry, startAnew } = useJobKey(job.id, (k) => figures(k).summary, message);

  useEffect(() => {
    setChosenForm(null);
    setClassFilter('');
    setEditorOpen(null);
    setOpenCard(null);
  }, [job.id]);
  // The editor starts open when the loaded key has no entries, closed otherwise.
  const loaded = key !== undefined;
  useEffect(() => {
    if (loaded) setEditorOpen((was) => was ?? !keyHasEntries(key.forms));
  }, [loaded, job.id]);

  if (key === undefined) {
    if (loadError !== null) {
      return html`
        <section class="evaluation">
          <p class="msg error">Cevap anahtarı okunamadı: ${loadError}</p>
          <p class="muted">Anahtar dosyasına siz seçmedikçe dokunulmaz.</p>
          <div class="row">
            <button class="btn" onClick=${retry}>Yeniden dene</button>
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

  const { results, stats } = figures(key);
  const scale = scoreScale(key);
  const keySheets = readRows.filter((row) => (key.keySheets || []).includes(row.key));
  const keyedSubjects = answerFields(form).filter((field) =>
    Object.values(key.forms?.[form.id] ?? {}).some((texts) => hasMark(texts?.[field.name])));
  const filtered = classFilter === '' ? results : results.filter((r) => r.klass === classFilter);
  const scoredFiltered = filtered.filter((r) => r.error === null);
  const manyClasses = stats.classes.length > 1;
  const meta = reportMeta(job, org, form, key, stats);
  const open = editorOpen ?? !keyHasEntries(key.forms);
  const subjectOf = (field) => subjectName(key, field);

  const takeFromPage = (pageKey) => {
    const taken = takeKeyFromRow(key, readRows.find((row) => row.key === pageKey), form);
    if (!taken) return;
    setKey(taken.key);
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

  const cardAt = scoredFiltered.findIndex((r) => r.sheet.key === openCard);
  return html`
    <section class="evaluation">
      <div class="settings-row">
        ${evaluable.length > 1 && html`
          <label>Form
            <select value=${form.id} onChange=${(e) => { setChosenForm(e.currentTarget.value); setClassFilter(''); }}>
              ${evaluable.map((f) => html`<option value=${f.id}>${f.name}</option>`)}
            </select>
          </label>`}
        <label title="Net = Doğru − Yanlış ÷ bu sayı">Yanlış
          <select value=${String(key.penalty)} onChange=${(e) => setKey({ ...key, penalty: Number(e.currentTarget.value) })}>
            ${PENALTY_CHOICES.map((c) => html`<option value=${String(c.value)}>${c.label}</option>`)}
          </select>
        </label>
        <label title="Puan = toplam net ÷ soru sayısı × bu sayı">Puan
          <select value=${String(scale)} onChange=${(e) => setKey({ ...key, scale: Number(e.currentTarget.value) })}>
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
        onKeyText=${(booklet, field, text) => setKey(withKeyText(key, form.id, booklet, field, text))}
        onSubjectName=${(field, text) => setKey(withSubjectName(key, field, text))}
        onTakeFromPage=${takeFromPage} onToggle=${setEditorOpen} />

      ${keySheets.length > 0 && html`
        <div class="key-sheets">
          <span class="muted">Cevap anahtarı kağıdı (sonuçlara katılmaz):</span>
          ${keySheets.map((row) => {
            const booklet = fieldText(row.sheet, 'kitapcik');
            return html`<span class="chip">${row.page}. kağıt${booklet ? ` · ${booklet}` : ''}
              <button class="link" title="Öğrenci kağıdı olarak sonuçlara geri al"
                onClick=${() => setKey(withKeySheetRemoved(key, row.key))}>×</button></span>`;
          })}
        </div>`}

      ${keyedSubjects.length === 0
        ? html`<p class="muted">Sonuçlar için yukarıya en az bir dersin cevap anahtarını girin ya da cevap anahtarı olarak kodlanmış kağıdı seçin.</p>`
        : html`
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
              <button class="btn" disabled=${filtered.length === 0} onClick=${printList}
                title="Sıralı listeyi yazdırır (PDF için yazdırma penceresinde “Dosyaya yazdır” ya da “PDF olarak kaydet” seçin)">Listeyi yazdır</button>
              <button class="btn" disabled=${scoredFiltered.length === 0} onClick=${() => printCards(scoredFiltered)}
                title="Her öğrenciye bir sayfa karne">Karneleri yazdır (${scoredFiltered.length})</button>
              <button class="btn primary" disabled=${filtered.length === 0} onClick=${saveCsv}>Excel'e aktar (CSV)</button>
            </div>
          </div>
          <${ResultsOverview} results=${filtered} keyValue=${key} />
          <${ResultsTable} results=${filtered} keyValue=${key} subjects=${keyedSubjects} manyClasses=${manyClasses}
            openCard=${setOpenCard} />
          ${manyClasses && html`<${ClassComparison} stats=${stats} keyValue=${key} />`}
          <${ItemAnalysis} form=${form} keyValue=${key} results=${filtered} />`}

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
