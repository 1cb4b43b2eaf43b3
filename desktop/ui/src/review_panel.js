// The review panel at the right of the scan screen: the page's form (a new
// choice reads the page again), its warnings, the cells to settle with a
// crop of each from the page image, the hand corrections, every field's
// text, the reading figures, the image itself and the deletion link.

import { useState } from './vendor/hooks.js';
import { html } from './html.js';
import { imageAddress } from './image_address.js';
import { field_label, field_text, issue_cells, sheet_fields, sheet_warnings } from './sheet_checks.js';
import { cell_label, crop_box, edited_entries } from './review_geometry.js';

export function CellCrop({ address, sheet, cell }) {
  const box = crop_box(cell.region, sheet.width, sheet.height);
  if (!box) return null;
  const style = {
    width: `${box.width}px`,
    height: `${box.height}px`,
    backgroundImage: `url("${address}")`,
    backgroundRepeat: 'no-repeat',
    backgroundSize: `${box.imageWidth}px ${box.imageHeight}px`,
    backgroundPosition: `${box.offsetX}px ${box.offsetY}px`,
  };
  return html`<div class="cell-crop" style=${style}></div>`;
}

function IssueCard({ issue, formFields, address, sheet, onCorrect }) {
  const { field, cell, kind } = issue;
  const values = formFields.find((f) => f.name === field)?.values || [];
  return html`
    <div class="issue-card">
      <div class="issue-title">
        <span>${cell_label(formFields, field, cell.index)}</span>
        ${kind === 'multi'
          ? html`<span class="badge err">Çift işaret</span>`
          : html`<span class="badge warn">Şüpheli: ${typeof cell.value === 'string' ? cell.value : '?'}</span>`}
      </div>
      <${CellCrop} address=${address} sheet=${sheet} cell=${cell} />
      <div class="choices">
        ${values.map((value) => html`
          <button class=${`choice ${cell.value === value ? 'chosen' : ''}`} onClick=${() => onCorrect(field, cell.index, value)}>${value}</button>`)}
        <button class="choice" onClick=${() => onCorrect(field, cell.index, null)}>Boş</button>
      </div>
    </div>`;
}

function SheetReview({ row, formFields, address, onCorrect }) {
  const { sheet } = row;
  const warnings = sheet_warnings(sheet);
  const issues = issue_cells(sheet);
  const corrections = edited_entries(sheet, row.edited, formFields);
  return html`
    ${warnings.length > 0 && html`<div class="warn-box">${warnings.map((w) => html`<div>⚠ ${w}</div>`)}</div>`}
    ${issues.length === 0
      ? html`<p class="muted">Kontrol gerektiren hücre yok.</p>`
      : issues.map((issue) => html`<${IssueCard} key=${`${issue.field}:${issue.cell.index}`} issue=${issue}
          formFields=${formFields} address=${address} sheet=${sheet} onCorrect=${onCorrect} />`)}
    ${corrections.length > 0 && html`<p class="edited">Elle düzeltilen: ${corrections.join(', ')}</p>`}
    <table class="field-values">
      <tbody>
        ${sheet_fields(sheet).map((field, i) => {
          const text = field_text(sheet, field.name);
          return html`<tr key=${i}><th>${field_label(field.name)}</th>
            <td class="mono">${text === '' ? '—' : text.replace(/ /g, '·')}</td></tr>`;
        })}
      </tbody>
    </table>
    <p class="small muted">Okuma ${sheet.millis} ms · eşik ${Math.round(Number(sheet.threshold) || 0)} · ${sheet.marks_found} hizalama işareti</p>`;
}

export function ReviewPanel({ row, position, info, onCorrect, onReread, onDelete, onClose }) {
  const [showImage, setShowImage] = useState(false);
  const forms = info.forms || [];
  const formFields = forms.find((form) => form.id === row.form)?.fields || [];
  const address = imageAddress(row.control || row.image);
  const confident = row.form_confident !== false;
  return html`
    <aside class="review" aria-label="Kağıt kontrolü">
      <div class="review-head">
        <h2>${position + 1}. kağıt</h2>
        <button class="link" onClick=${onClose}>Kapat</button>
      </div>
      <label class=${`form-choice ${confident ? '' : 'doubt'}`}>
        <span>${confident ? 'Form' : 'Form kesin tanınamadı — doğru formu seçin'}</span>
        <select aria-label="Form" value=${row.form ?? ''} onChange=${(e) => onReread(e.currentTarget.value)}>
          ${!forms.some((form) => form.id === row.form) && html`<option value=${row.form ?? ''} disabled>—</option>`}
          ${forms.map((form) => html`<option key=${form.id} value=${form.id}>${form.name}</option>`)}
        </select>
      </label>
      ${row.sheet
        ? html`<${SheetReview} row=${row} formFields=${formFields} address=${address} onCorrect=${onCorrect} />`
        : html`<p class="msg-box error">${row.error ?? ''}</p>`}
      <button class="btn small" onClick=${() => setShowImage(!showImage)}>${showImage ? 'Taramayı gizle' : 'Taramayı göster'}</button>
      ${showImage && html`<img class="scan-image" src=${address} alt="Taranan kağıt" />`}
      ${onDelete && html`<button class="link danger" title="Yanlış, tekrar okutulmuş ya da başka sınava ait kağıdı sınavdan çıkarır"
        onClick=${onDelete}>Bu kağıdı sil</button>`}
    </aside>`;
}
