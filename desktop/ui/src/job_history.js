// The stored jobs: `JobHistory`, the full view "Sınavlar" from which a job
// is opened, opened on its results or deleted, and `JobPicker`, the small
// question "Hangi sınav?" asked before a scan or import when no job is open.

import { useEffect, useRef, useState } from './vendor/hooks.js';
import { call, dialog } from './host.js';
import { html } from './html.js';
import { Modal } from './modal.js';
import { dateTextOfSeconds, dateTimeTextOfSeconds } from './turkish_text.js';
import { evaluationText, filterJobs, jobsTotalText, pickerOffer } from './job_list.js';
import { COMMAND } from './program_names.js';

function StateBadges({ job }) {
  const failed = Number(job.failed) || 0;
  const issues = Number(job.issues) || 0;
  return html`
    ${failed > 0 && html`<span class="badge err">${failed} okunamadı</span>`}
    ${issues > 0 && html` <span class="badge warn">${issues} kontrol</span>`}
    ${failed === 0 && issues === 0 && html`<span class="badge ok">Tamam</span>`}`;
}

function JobRow({ job, open, busy, formName, onOpen, onDelete }) {
  const forms = Array.isArray(job.forms) ? job.forms : [];
  const evaluation = job.evaluation && typeof job.evaluation === 'object' ? job.evaluation : null;
  return html`
    <tr class=${open ? 'active' : ''} onDblClick=${() => !busy && onOpen(job.id)}>
      <td>${dateTimeTextOfSeconds(job.created_at)}</td>
      <td class="cut-cell" title=${job.runs > 1 ? `${job.name} · ${job.runs} tomar` : job.name}><b>${job.name}</b>${job.runs > 1 && html`<span class="small muted"> · ${job.runs} tomar</span>`}</td>
      <td class="cut-cell" title=${forms.map(formName).join(', ')}>${forms.length > 0 ? forms.map(formName).join(', ') : '—'}</td>
      <td class="num">${job.pages}</td>
      <td><${StateBadges} job=${job} /></td>
      <td>${evaluation
        ? html`<button class="link" title="Sonuçları aç" disabled=${busy} onClick=${() => onOpen(job.id, 'eval')}>${evaluationText(evaluation)}</button>`
        : job.has_key
          ? html`<button class="link" disabled=${busy} onClick=${() => onOpen(job.id, 'eval')}>Anahtar girildi</button>`
          : html`<span class="muted">—</span>`}</td>
      <td><div class="row-buttons">
        <button class="btn primary small" disabled=${busy} onClick=${() => onOpen(job.id)}>${open ? 'Açık' : 'Aç'}</button>
        <button class="btn small" title="Cevap anahtarı, sonuçlar ve karneler" disabled=${busy} onClick=${() => onOpen(job.id, 'eval')}>Sonuçlar</button>
        <button class="btn small" title="Sınavı ve taranan görüntüleri sil" disabled=${busy} onClick=${() => onDelete(job)}>Sil</button>
      </div></td>
    </tr>`;
}

export function JobHistory({ currentId, busy, formName, onOpen, onDeleted }) {
  const [jobs, setJobs] = useState(null);
  const [error, setError] = useState(null);
  const [search, setSearch] = useState('');

  const load = () => call(COMMAND.listJobs).then(setJobs, (failure) => setError(String(failure)));
  useEffect(() => {
    load();
  }, []);

  const remove = async (job) => {
    let yes;
    try {
      yes = await dialog.ask(
        `"${job.name}" sınavı ve ${job.pages} kağıdın taranmış görüntüleri bu bilgisayardan silinsin mi? Bu geri alınamaz.`,
        { title: 'Sınavı sil', kind: 'warning', yes: 'Sil', no: 'Vazgeç', destructive: true });
    } catch (failure) {
      setError(String(failure));
      return;
    }
    if (!yes) return;
    try {
      await call(COMMAND.deleteJob, { id: job.id });
      onDeleted(job.id);
      load();
    } catch (failure) {
      setError(String(failure));
    }
  };

  const shown = jobs ? filterJobs(jobs, search) : [];
  let content;
  if (jobs === null) content = html`<p class="muted">Yükleniyor…</p>`;
  else if (jobs.length === 0)
    content = html`
      <div class="empty">
        <div class="empty-sign" aria-hidden="true">▤</div>
        <p>Henüz kayıtlı sınav yok.</p>
        <p class="muted">Okuttuğunuz her sınav adıyla burada saklanır.</p>
      </div>`;
  else
    content = html`
      <p class="muted">${jobsTotalText(jobs)}</p>
      <div class="table-wrap">
        <table class="jobs">
          <thead><tr><th>Tarih</th><th>Sınav</th><th>Form</th><th class="num">Kağıt</th><th>Durum</th><th>Değerlendirme</th><th></th></tr></thead>
          <tbody>
            ${shown.map((job) => html`<${JobRow} key=${job.id} job=${job} open=${job.id === currentId} busy=${busy}
              formName=${formName} onOpen=${onOpen} onDelete=${remove} />`)}
          </tbody>
        </table>
      </div>
      ${shown.length === 0 && html`<p class="muted">“${search}” ile eşleşen sınav yok.</p>`}`;

  return html`
    <section class="history">
      <div class="history-head">
        <div>
          <h1>Sınavlar</h1>
          <p class="muted">Bu bilgisayarda okutulan sınavlar; siz silene kadar burada saklanır. Bir sınavı açıp kontrol etmeye devam edebilir, yeniden TXT alabilir, sonuçlarına bakabilir ya da yeni tomar ve farklı optikler ekleyebilirsiniz. Öğrenci bilgileri sunucuya gönderilmez.</p>
        </div>
        <input type="search" placeholder="Sınav ara…" aria-label="Sınav ara" value=${search}
          onInput=${(e) => setSearch(e.currentTarget.value)} />
      </div>
      ${error && html`<p class="msg error" role="alert" onClick=${() => setError(null)}>${error}</p>`}
      ${content}
    </section>`;
}

// Maximum length of a job name, as the job store keeps it.
const JOB_NAME_MAX = 120;

// initialName: the name the field starts with (one typed for a try that
// failed); note: what the user should know before naming the exam, or null.
export function JobPicker({ onCancel, onNew, onPick, initialName = '', note = null }) {
  const [typed, setTyped] = useState(initialName);
  const [jobs, setJobs] = useState([]);
  const field = useRef(null);
  useEffect(() => {
    call(COMMAND.listJobs).then(setJobs, () => {});
    field.current?.focus();
  }, []);
  const { shown, exact } = pickerOffer(jobs, typed);
  const trimmed = typed.trim();
  const confirm = () => {
    if (exact) onPick(exact.id);
    else if (trimmed !== '') onNew(trimmed);
  };
  return html`
    <${Modal} label="Hangi sınav?" className="picker" onClose=${onCancel}>
        <div class="dialog-head"><h2>Hangi sınav?</h2><button class="link" onClick=${onCancel}>Vazgeç</button></div>
        ${note && html`<p class="msg warn" id="picker-note">${note}</p>`}
        <label class="field">Sınav adı
          <input ref=${field} autofocus maxLength=${JOB_NAME_MAX} placeholder="ör. Yıldızlar Yarışıyor — 1. deneme" value=${typed}
            aria-describedby=${note ? 'picker-note' : undefined}
            onInput=${(e) => setTyped(e.currentTarget.value)}
            onKeyDown=${(e) => { if (e.key === 'Enter') { e.preventDefault(); confirm(); } }} />
        </label>
        <p class="small muted">Kağıtlar bu adla kaydedilir. Aynı sınava sonradan başka tomarlar ve farklı optikler de okutabilirsiniz.</p>
        ${shown.length > 0 && html`
          <div class="picker-head"><b>${trimmed !== '' ? 'Eşleşen sınavlar' : 'Son sınavlar'}</b> <span class="small muted">— seçerseniz kağıtlar o sınava eklenir</span></div>
          <div class="picker-jobs">
            ${shown.map((job) => html`
              <button key=${job.id} class="picker-job" onClick=${() => onPick(job.id)}>
                <b>${job.name}</b><span class="muted">${dateTextOfSeconds(job.created_at)} · ${job.pages} kağıt</span>
              </button>`)}
          </div>`}
        <button class="btn primary" disabled=${trimmed === ''} onClick=${confirm}>
          ${exact ? `"${exact.name}" sınavına ekle` : 'Yeni sınav başlat'}</button>
    </${Modal}>`;
}
