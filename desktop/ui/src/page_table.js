// The page table of the scan screen: one row per page in list order, the
// student's fields as text, the form and the state badge; failed pages as a
// row with their error. Ticks select rows for deletion; a click elsewhere on
// a row shows it in the review panel.

import { Component } from './vendor/preact.js';
import { html } from './html.js';
import { field_text } from './sheet_checks.js';
import { row_state } from './page_rows.js';

function ReadCells({ row, repeatOf, formName }) {
  const text = (name) => field_text(row.sheet, name);
  const dash = (value, mono = false) => (value ? html`<span class=${mono ? 'mono' : ''}>${value}</span>` : html`<span class="muted">—</span>`);
  const school = text('okul_kodu') || text('kurum_kodu');
  const klass = [text('sinif'), text('sube')].filter((v) => v !== '').join(' / ');
  const state = row_state(row, repeatOf);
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

// One row of the table. A row is drawn again only when what it shows
// changed, so that a page arriving during a long session, a tick or a click
// costs one row, not the whole table.
const ROW_INPUTS = ['row', 'position', 'active', 'ticked', 'repeatOf', 'busy', 'formName'];

class PageRowView extends Component {
  shouldComponentUpdate(next) {
    return ROW_INPUTS.some((name) => next[name] !== this.props[name]);
  }

  render({ row, position, active, ticked, repeatOf, busy, formName, onActivate, onTick }) {
    return html`
      <tr data-key=${row.key} class=${`${active ? 'active' : ''} ${ticked ? 'ticked' : ''}`}
        onClick=${() => onActivate(row.key)}>
        <td class="tick-cell" onClick=${(e) => e.stopPropagation()}>
          <input type="checkbox" aria-label=${`${position}. kağıdı seç`} checked=${ticked} disabled=${busy}
            onChange=${(e) => onTick(row.key, e.currentTarget.checked)} /></td>
        <td class="muted">${position}</td>
        ${row.sheet
          ? html`<${ReadCells} row=${row} repeatOf=${repeatOf} formName=${formName} />`
          : html`<td colspan="8"><span class="badge err">Okunamadı</span> <span class="muted">${row.error ?? ''}</span></td>`}
      </tr>`;
  }
}

export function PageTable({ screen, counts, formName }) {
  const { rows, selection, setSelection, active, setActive, busy } = screen;
  const allTicked = rows.length > 0 && rows.every((row) => selection.has(row.key));
  const someTicked = !allTicked && rows.some((row) => selection.has(row.key));
  const tickAll = (on) => setSelection(on ? new Set(rows.map((row) => row.key)) : new Set());
  const tick = (key, on) => setSelection((current) => {
    const next = new Set(current);
    if (on) next.add(key);
    else next.delete(key);
    return next;
  });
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
          ${rows.map((row, index) => html`<${PageRowView} key=${row.key} row=${row} position=${index + 1}
            active=${row.key === active} ticked=${selection.has(row.key)} repeatOf=${counts.repeats.get(row.key)}
            busy=${busy} formName=${formName} onActivate=${setActive} onTick=${tick} />`)}
        </tbody>
      </table>
    </div>`;
}
