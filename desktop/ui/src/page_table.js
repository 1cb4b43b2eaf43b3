// The page table of the scan screen: one row per page in list order, the
// student's fields as text, the form and the state badge; failed pages as a
// row with their error. Ticks select rows for deletion; a click elsewhere on
// a row shows it in the review panel.

import { Component } from './vendor/preact.js';
import { useEffect, useLayoutEffect, useRef, useState } from './vendor/hooks.js';
import { rowWindow, scrollToRow } from './row_window.js';
import { html } from './html.js';
import { fieldText } from './sheet_checks.js';
import { rowState } from './page_rows.js';

// A text cut with an ellipsis where its column is too narrow; its whole text is its hint.
function Cut({ text }) {
  if (!text) return html`<span class="muted">—</span>`;
  return html`<span class="cut" title=${text}>${text}</span>`;
}

function ReadCells({ row, repeatOf, formName }) {
  const text = (name) => fieldText(row.sheet, name);
  const school = text('okul_kodu') || text('kurum_kodu');
  const klass = [text('sinif'), text('sube')].filter((v) => v !== '').join(' / ');
  const state = rowState(row, repeatOf);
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
        tabindex=${tabStop ? 0 : -1} aria-current=${active ? 'true' : undefined} aria-rowindex=${position + 1}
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

// Keys that move the focus between rows: one row up or down, a page, or to either end.
const ROW_MOVES = { ArrowDown: 1, ArrowUp: -1, PageDown: 'page', PageUp: '-page', Home: 'first', End: 'last' };

// The row `move` leads to from row `at` of `count`, `pageRows` rows in view.
function movedRow(at, move, count, pageRows) {
  const to = { first: 0, last: count - 1, page: at + pageRows, '-page': at - pageRows }[move] ?? at + move;
  return Math.max(0, Math.min(count - 1, to));
}

// The distance from one row's top to the next one's. The first drawn row's
// own height depends on what lies above it (the header, or the space of the
// rows not drawn, whose collapsed borders differ by half a pixel), so the
// distance is taken between the second and third drawn rows whenever there
// are three: the same wherever the table is scrolled.
function rowPitch(node) {
  const drawn = node.querySelectorAll('tbody tr[data-key]');
  if (drawn.length >= 3) return drawn[2].getBoundingClientRect().top - drawn[1].getBoundingClientRect().top;
  return drawn.length > 0 ? drawn[0].getBoundingClientRect().height : 0;
}

// How far the table is scrolled and how high its view and its rows are.
function useScrollView(wrap, rowCount) {
  const [view, setView] = useState({ top: 0, height: 0, row: 0, head: 0 });
  const measure = () => {
    const node = wrap.current;
    if (!node) return;
    const row = rowPitch(node);
    const head = node.querySelector('thead')?.getBoundingClientRect().height ?? 0;
    // Only a change of the drawn rows draws the table again.
    setView((old) => {
      const next = { top: node.scrollTop, height: node.clientHeight, row, head };
      const same = old.height === next.height && old.row === next.row && old.head === next.head
        && JSON.stringify(rowWindow(rowCount, old.top, old.height, old.row))
          === JSON.stringify(rowWindow(rowCount, next.top, next.height, next.row));
      return same ? old : next;
    });
  };
  // Measured before the browser draws the table, so that its first frame
  // already holds the rows in view and no others.
  useLayoutEffect(() => {
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(wrap.current);
    return () => observer.disconnect();
  }, []);
  useLayoutEffect(measure, [rowCount > 0]);
  const frame = useRef(0);
  const onScroll = () => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      measure();
    });
  };
  return [view, onScroll];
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

  const wrap = useRef(null);
  const [view, onScroll] = useScrollView(wrap, rows.length);
  const { first, end } = rowWindow(rows.length, view.top, view.height, view.row);
  // A row reached with the keyboard may lie outside the drawn rows: it is
  // scrolled into view and takes the focus once it is drawn.
  const focusNext = useRef(null);
  useEffect(() => {
    const key = focusNext.current;
    if (key === null) return;
    const node = wrap.current?.querySelector(`tr[data-key="${CSS.escape(key)}"]`);
    if (node) {
      focusNext.current = null;
      node.focus();
    }
  });
  const onKey = (event) => {
    const row = event.target;
    if (row.tagName !== 'TR' || !row.dataset.key) return;
    const key = row.dataset.key;
    if (event.key === 'Enter') {
      event.preventDefault();
      (onOpen ?? setActive)(key);
      return;
    }
    if (event.key === ' ') {
      event.preventDefault();
      if (!busy) tick(key, !selection.has(key));
      return;
    }
    const move = ROW_MOVES[event.key];
    if (move === undefined) return;
    event.preventDefault();
    const at = rows.findIndex((r) => r.key === key);
    const pageRows = Math.max(1, Math.floor((view.height - view.head) / (view.row || 1)) - 1);
    const to = movedRow(at, move, rows.length, pageRows);
    if (to === at) return;
    const node = wrap.current;
    if (view.row > 0) node.scrollTop = scrollToRow(to, node.scrollTop, node.clientHeight, view.row, view.head);
    focusNext.current = rows[to].key;
    setFocused(rows[to].key);
    const drawn = node.querySelector(`tr[data-key="${CSS.escape(rows[to].key)}"]`);
    if (drawn) {
      focusNext.current = null;
      drawn.focus();
    }
  };

  const shown = rows.slice(first, end);
  // The Tab stop stays on a drawn row.
  const tabKey = shown.some((row) => row.key === stopKey) ? stopKey : shown[0]?.key;
  const space = (count) => html`<tr class="row-space" aria-hidden="true" style=${{ height: `${count * view.row}px` }}>
    <td colspan=${PAGE_COLUMNS.length}></td></tr>`;
  return html`
    <div ref=${wrap} class="table-wrap pages-wrap" onScroll=${onScroll}>
      <table class="pages" aria-rowcount=${rows.length + 1}>
        <colgroup>
          ${PAGE_COLUMNS.map((name) => html`<col class=${`col-${name}`} />`)}
        </colgroup>
        <thead>
          <tr aria-rowindex="1">
            <th class="tick-cell"><input type="checkbox" aria-label="Bütün kağıtları seç" checked=${allTicked}
              indeterminate=${someTicked} disabled=${busy} onChange=${(e) => tickAll(e.currentTarget.checked)} /></th>
            ${PAGE_HEADERS.map((header) => html`<th title=${header}>${header}</th>`)}
          </tr>
        </thead>
        <tbody onKeyDown=${onKey}
          onFocusIn=${(event) => event.target.tagName === 'TR' && setFocused(event.target.dataset.key)}>
          ${first > 0 && space(first)}
          ${shown.map((row, i) => html`<${PageRowView} key=${row.key} row=${row} position=${first + i + 1}
            active=${row.key === active} ticked=${selection.has(row.key)} repeatOf=${counts.repeats.get(row.key)}
            busy=${busy} formName=${formName} tabStop=${row.key === tabKey} onActivate=${setActive} onTick=${tick} />`)}
          ${end < rows.length && space(rows.length - end)}
        </tbody>
      </table>
    </div>`;
}
