// The page table of the scan screen: one row per page in list order, the
// student's fields as text, the form and the state badge; failed pages as a
// row with their error. Ticks select rows for deletion; a click elsewhere on
// a row shows it in the review panel.

import { html } from './html.js';
import { field_text } from './sheet_checks.js';
import { row_state } from './page_rows.js';

function ReadCells({ row, counts, formName }) {
  const text = (name) => field_text(row.sheet, name);
  const dash = (value, mono = false) => (value ? html`<span class=${mono ? 'mono' : ''}>${value}</span>` : html`<span class="muted">—</span>`);
  const school = text('okul_kodu') || text('kurum_kodu');
  const klass = [text('sinif'), text('sube')].filter((v) => v !== '').join(' / ');
  const state = row_state(row, counts.repeats.get(row.key));
  return html`
    <td>${dash(text('ad_soyad'))}</td>
    <td class="mono">${text('tc')}</td>
    <td class="mono">${school}</td>
    <td class="mono">${text('ogrenci_no')}</td>
    <td>${klass}</td>
    <td>${dash(text('kitapcik'))}</td>
    <td><span class="mono small" title=${formName(row.form)}>${String(row.form ?? '').toUpperCase()}</span>
      ${row.form_confident === false && html` <span class="badge warn" title="Form kesin tanınamadı; kontrol panelinden doğru formu seçin"> ?</span>`}</td>
    <td><span class=${`badge ${state.kind}`}>${state.text}</span></td>`;
}

export function PageTable({ screen, counts, formName }) {
  const { rows, selection, setSelection, active, setActive, busy } = screen;
  const allTicked = rows.length > 0 && rows.every((row) => selection.has(row.key));
  const someTicked = !allTicked && rows.some((row) => selection.has(row.key));
  const tickAll = (on) => setSelection(on ? new Set(rows.map((row) => row.key)) : new Set());
  const tick = (key, on) => {
    const next = new Set(selection);
    if (on) next.add(key);
    else next.delete(key);
    setSelection(next);
  };
  return html`
    <div class="table-wrap">
      <table class="pages">
        <thead>
          <tr>
            <th class="tick-cell"><input type="checkbox" aria-label="Bütün kağıtları seç" checked=${allTicked}
              indeterminate=${someTicked} disabled=${busy} onChange=${(e) => tickAll(e.currentTarget.checked)} /></th>
            <th>#</th><th>Ad soyad</th><th>TC / tel</th><th>Okul / kurum kodu</th><th>Öğr. no</th>
            <th>Sınıf / şube</th><th>Kitapçık</th><th>Form</th><th>Durum</th>
          </tr>
        </thead>
        <tbody>
          ${rows.map((row, index) => html`
            <tr key=${row.key} data-key=${row.key}
              class=${`${row.key === active ? 'active' : ''} ${selection.has(row.key) ? 'ticked' : ''}`}
              onClick=${() => setActive(row.key)}>
              <td class="tick-cell" onClick=${(e) => e.stopPropagation()}>
                <input type="checkbox" aria-label=${`${index + 1}. kağıdı seç`} checked=${selection.has(row.key)} disabled=${busy}
                  onChange=${(e) => tick(row.key, e.currentTarget.checked)} /></td>
              <td class="muted">${index + 1}</td>
              ${row.sheet
                ? html`<${ReadCells} row=${row} counts=${counts} formName=${formName} />`
                : html`<td colspan="8"><span class="badge err">Okunamadı</span> <span class="muted">${row.error ?? ''}</span></td>`}
            </tr>`)}
        </tbody>
      </table>
    </div>`;
}
