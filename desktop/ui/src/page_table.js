// The page table of the scan screen: one row per page in list order, the
// student's fields as text, the form and the state badge; failed pages as a
// row with their error. Ticks select rows for deletion; a click elsewhere on
// a row shows it in the review panel.

import { Component } from './vendor/preact.js';
import { useState } from './vendor/hooks.js';
import { html } from './html.js';
import { field_text } from './sheet_checks.js';
import { row_state } from './page_rows.js';

// A text cut with an ellipsis where its column is too narrow; its whole text is its hint.
function Cut({ text }) {
  if (!text) return html`<span class="muted">—</span>`;
  return html`<span class="cut" title=${text}>${text}</span>`;
}

function ReadCells({ row, repeatOf, formName }) {
  const text = (name) => field_text(row.sheet, name);
  const school = text('okul_kodu') || text('kurum_kodu');
  const klass = [text('sinif'), text('sube')].filter((v) => v !== '').join(' / ');
  const state = row_state(row, repeatOf);
  const plain = (value) => (value ? html`<span class="cut" title=${value}>${value}</span>` : '');
  return html`
    <td><${Cut} text=${text('ad_soyad')} /></td>
    <td class="mono">${plain(text('tc'))}</td>
    <td class="mono">${plain(school)}</td>
    <td class="mono">${plain(text('ogrenci_no'))}</td>
    <td>${plain(klass)}</td>
    <td><${Cut} text=${text('kitapcik')} /></td>
    <td><span class="form-cell"><span class="mono small cut" title=${formName(row.form)}>${String(row.form ?? '').toUpperCase()}</span>
      ${row.form_confident === false && html` <span class="badge warn" title="Form kesin tanınamadı; kontrol panelinden doğru formu seçin"> ?</span>`}</span></td>
    <td><span class=${`badge cut ${state.kind}`} title=${state.text}>${state.text}</span></td>`;
}

// One row of the table. A row is drawn again only when what it shows
// changed, so that a page arriving during a long session, a tick or a click
// costs one row, not the whole table.
const ROW_INPUTS = ['row', 'position', 'active', 'ticked', 'repeatOf', 'busy', 'formName', 'tabStop'];

class PageRowView extends Component {
  shouldComponentUpdate(next) {
    return ROW_INPUTS.some((name) => next[name] !== this.props[name]);
  }

  render({ row, position, active, ticked, repeatOf, busy, formName, tabStop, onActivate, onTick }) {
    return html`
      <tr data-key=${row.key} class=${`${active ? 'active' : ''} ${ticked ? 'ticked' : ''}`}
        tabindex=${tabStop ? 0 : -1} aria-current=${active ? 'true' : undefined}
        onClick=${() => onActivate(row.key)}>
        <td class="tick-cell" onClick=${(e) => e.stopPropagation()}>
          <input type="checkbox" tabindex="-1" aria-label=${`${position}. kağıdı seç`} checked=${ticked} disabled=${busy}
            onChange=${(e) => onTick(row.key, e.currentTarget.checked)} /></td>
        <td class="muted">${position}</td>
        ${row.sheet
          ? html`<${ReadCells} row=${row} repeatOf=${repeatOf} formName=${formName} />`
          : html`<td colspan="8" class="failed-cell" title=${row.error ?? ''}><span class="badge err">Okunamadı</span> <span class="muted">${row.error ?? ''}</span></td>`}
      </tr>`;
  }
}

// The columns' widths are fixed in the style sheet, so that a narrow window
// cuts long texts instead of squeezing a column away.
const PAGE_COLUMNS = ['tick', 'number', 'name', 'identity', 'school', 'student', 'class', 'booklet', 'form', 'state'];
const PAGE_HEADERS = ['#', 'Ad soyad', 'TC / tel', 'Okul / kurum kodu', 'Öğr. no', 'Sınıf / şube', 'Kitapçık', 'Form', 'Durum'];

// Keys that move the focus between rows: one row up or down, or to either end.
const ROW_MOVES = { ArrowDown: 1, ArrowUp: -1, Home: -Infinity, End: Infinity };

// The table is one stop of the Tab key: its rows are reached with the arrow
// keys (the row in reach keeps the stop), opened with Enter and ticked with
// the space bar.
function onRowKey(event, open, tick) {
  const row = event.target;
  if (row.tagName !== 'TR' || !row.dataset.key) return;
  if (event.key === 'Enter') {
    event.preventDefault();
    open(row.dataset.key);
    return;
  }
  if (event.key === ' ') {
    event.preventDefault();
    const box = row.querySelector('input[type="checkbox"]');
    if (box && !box.disabled) tick(row.dataset.key, !box.checked);
    return;
  }
  const move = ROW_MOVES[event.key];
  if (move === undefined) return;
  event.preventDefault();
  const all = [...row.parentElement.children];
  const at = all.indexOf(row);
  const next = all[Math.max(0, Math.min(all.length - 1, Number.isFinite(move) ? at + move : move > 0 ? all.length - 1 : 0))];
  if (next !== row) next.focus();
}

export function PageTable({ screen, counts, formName, onOpen }) {
  const { rows, selection, setSelection, active, setActive, busy } = screen;
  // The row that keeps the table's Tab stop: the one focused last, else the active one, else the first.
  const [focused, setFocused] = useState(null);
  const present = (key) => key != null && rows.some((row) => row.key === key);
  const stopKey = present(focused) ? focused : present(active) ? active : rows[0]?.key;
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
        <colgroup>
          ${PAGE_COLUMNS.map((name) => html`<col class=${`col-${name}`} />`)}
        </colgroup>
        <thead>
          <tr>
            <th class="tick-cell"><input type="checkbox" aria-label="Bütün kağıtları seç" checked=${allTicked}
              indeterminate=${someTicked} disabled=${busy} onChange=${(e) => tickAll(e.currentTarget.checked)} /></th>
            ${PAGE_HEADERS.map((header) => html`<th title=${header}>${header}</th>`)}
          </tr>
        </thead>
        <tbody onKeyDown=${(event) => onRowKey(event, onOpen ?? setActive, tick)}
          onFocusIn=${(event) => event.target.tagName === 'TR' && setFocused(event.target.dataset.key)}>
          ${rows.map((row, index) => html`<${PageRowView} key=${row.key} row=${row} position=${index + 1}
            active=${row.key === active} ticked=${selection.has(row.key)} repeatOf=${counts.repeats.get(row.key)}
            busy=${busy} formName=${formName} tabStop=${row.key === stopKey} onActivate=${setActive} onTick=${tick} />`)}
        </tbody>
      </table>
    </div>`;
}
