// The text export at the right end of the scan screen's toolbar: the export
// profile per form, the preview under a column ruler, and the saving of one
// fixed-width file per form of the job.

import { useState } from './vendor/hooks.js';
import { call, dialog } from './host.js';
import { html } from './html.js';
import { Modal } from './modal.js';
import { exportStem } from './file_names.js';
import {
  RULER, exportPaths, exportSource, formGroups, issueQuestion, previewGroup, profileSelectors, profileIndex,
} from './text_export.js';
import { COMMAND } from './program_names.js';
import { storedSheet } from './sheet_fields.js';

const CHOICES_STORE = 'kavrin-formats';

function readChoices() {
  try {
    const stored = JSON.parse(localStorage.getItem(CHOICES_STORE) ?? '{}');
    return stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
  } catch {
    return {};
  }
}

function writeChoices(choices) {
  try {
    localStorage.setItem(CHOICES_STORE, JSON.stringify(choices));
  } catch {
    // Without storage the choice lasts while the page is open.
  }
}

function PreviewDialog({ groups, close }) {
  return html`
    <${Modal} label="Çıktı önizleme" className="preview-dialog" onClose=${close}>
        <div class="dialog-head">
          <h2>Çıktı önizleme</h2>
          <button class="link" onClick=${close}>Kapat</button>
        </div>
        ${groups.map((group) => html`
          <section class="preview-group">
            <h3>${group.heading}</h3>
            <pre class="preview-lines" tabindex="0" role="region" aria-label=${`${group.heading}: satırlar`}>${[...RULER, ...group.lines].join('\n')}</pre>
            ${group.notes.map((note) => html`<p class="muted small">• ${note}</p>`)}
          </section>`)}
    </${Modal}>`;
}

// rows: the scan screen's page list; jobId: the open job, whose stored pages
// the program exports (corrections are stored as they are made); issueCount: its count of cells to check;
// formName: the main screen's form-name function; message(kind, text);
// sessionRuns: a scan or import is adding pages (a file saved now would lack them).
export function TextExportControls({ rows, forms, jobId = null, jobName, issueCount, formName, message, sessionRuns = false }) {
  const [choices, setChoices] = useState(readChoices);
  const [busy, setBusy] = useState(false);
  const [preview, setPreview] = useState(null);
  const groups = formGroups(rows);
  const hasRead = groups.length > 0;
  const profileOf = (formId) => profileIndex(choices, forms, formId);
  const exportArgs = (group, extra = {}) =>
    ({ form: group.form, ...exportSource(jobId, group, storedSheet), profile: profileOf(group.form), ...extra });

  const choose = (formId, index) => {
    const next = { ...choices, [formId]: index };
    setChoices(next);
    writeChoices(next);
  };

  const previewOutput = async () => {
    try {
      const lines = [];
      for (const group of groups) lines.push(await call(COMMAND.previewLines, exportArgs(group)));
      setPreview(groups.map((group, i) => previewGroup(forms, choices, group.form, lines[i])));
    } catch (failure) {
      message('error', String(failure));
    }
  };

  const saveTxt = async () => {
    if (!hasRead || sessionRuns) return;
    if (issueCount > 0) {
      const go = await dialog.ask(issueQuestion(issueCount),
        { title: 'Kontrol bekleyen hücreler', kind: 'warning', yes: 'Kaydet', no: 'Vazgeç' }).catch(() => false);
      if (go !== true) return;
    }
    const stem = exportStem(jobName, new Date());
    setBusy(true);
    try {
      if (groups.length === 1) {
        const path = await dialog.save({ defaultPath: `${stem}.txt`, filters: [{ name: 'Optik sonuç', extensions: ['txt', 'dat'] }] });
        if (!path) return;
        const lines = await call(COMMAND.exportTxt, exportArgs(groups[0], { path }));
        message('info', `${lines} satır kaydedildi: ${path}`);
        return;
      }
      const picked = await dialog.open({ directory: true, title: 'Sonuç dosyalarının kaydedileceği klasör' });
      const folder = Array.isArray(picked) ? (picked.length === 1 ? picked[0] : null) : picked;
      if (typeof folder !== 'string' || folder === '') return;
      const paths = exportPaths(folder, stem, groups);
      const notes = [];
      for (const [i, group] of groups.entries()) {
        const lines = await call(COMMAND.exportTxt, exportArgs(group, { path: paths[i] }));
        notes.push(`${formName(group.form)}: ${lines} satır`);
      }
      message('info', `Kaydedildi (${folder}) — ${notes.join(' · ')}`);
    } catch (failure) {
      message('error', String(failure));
    } finally {
      setBusy(false);
    }
  };

  const selectors = profileSelectors(groups, forms, formName);
  return html`
    <div class="export-controls">
      ${selectors.map(({ form, label, hint }) => html`
        <label class="small" title=${hint}>${label}
          <select value=${String(profileOf(form.id))} title=${hint} onChange=${(e) => choose(form.id, Number(e.currentTarget.value))}>
            ${form.profiles.map((profile, index) => html`<option value=${String(index)}>${profile.name}</option>`)}
          </select>
        </label>`)}
      <button class="btn ghost" disabled=${!hasRead} onClick=${previewOutput}>Çıktı önizleme</button>
      <button class="btn primary" disabled=${!hasRead || busy || sessionRuns} onClick=${saveTxt}>TXT olarak kaydet</button>
      ${preview && html`<${PreviewDialog} groups=${preview} close=${() => setPreview(null)} />`}
    </div>`;
}
