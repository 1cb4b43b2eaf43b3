// The review panel at the right of the scan screen: the page's form (a new
// choice reads the page again), its warnings, the cells to settle with a
// crop of each from the page image, the hand corrections, every field's
// text, the reading figures, the image itself and the deletion link.

import { useEffect, useMemo, useRef, useState } from './vendor/hooks.js';
import { html } from './html.js';
import { imageAddress } from './image_address.js';
import { fieldCells, fieldLabel, fieldText, findField, issueCells, sheetFields, sheetWarnings } from './sheet_checks.js';
import { cellCropBox, cellLabel, editedEntries, zoomStep } from './review_geometry.js';
import { SettledChoice, movesChoice } from './review_choice.js';
import { rovingTarget } from './roving_focus.js';

export function CellCrop({ address, sheet, cell, field }) {
  const box = cellCropBox(cell, sheet, fieldCells(findField(sheet, field)));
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

// A card's choices are one stop of Tab (the chosen value, else the first),
// and the arrow keys move among them (roving_focus.js): a sheet's cards are
// passed one Tab each.
function IssueCard({ issue, formFields, address, sheet, onCorrect }) {
  const { field, cell, kind } = issue;
  const values = formFields.find((f) => f.name === field)?.values || [];
  const label = cellLabel(formFields, field, cell.index);
  const choices = [...values.map((value) => ({ value, text: value })), { value: null, text: 'Boş' }];
  const chosenAt = Math.max(0, values.indexOf(cell.value));
  const [stop, setStop] = useState(null);
  const tabStop = stop !== null && stop < choices.length ? stop : chosenAt;
  const onKeyDown = (event) => {
    const buttons = [...event.currentTarget.querySelectorAll('.choice')];
    const next = rovingTarget(buttons.indexOf(event.target), buttons.length, event.key);
    if (next === null) return;
    event.preventDefault();
    setStop(next);
    buttons[next].focus();
  };
  return html`
    <div class="issue-card" role="group" aria-label=${label}>
      <div class="issue-title">
        <span>${label}</span>
        ${kind === 'multi'
          ? html`<span class="badge err">Çift işaret</span>`
          : html`<span class="badge warn">Şüpheli: ${typeof cell.value === 'string' ? cell.value : '?'}</span>`}
      </div>
      <${CellCrop} address=${address} sheet=${sheet} cell=${cell} field=${field} />
      <div class="choices" role="toolbar" aria-label=${`${label} için cevap`} onKeyDown=${onKeyDown}>
        ${choices.map(({ value, text }, i) => {
          const chosen = value !== null && cell.value === value;
          return html`
            <button class=${`choice ${chosen ? 'chosen' : ''}`} aria-pressed=${value === null ? undefined : chosen}
              tabindex=${i === tabStop ? 0 : -1} onFocus=${() => setStop(i)}
              onClick=${() => onCorrect(field, cell.index, value)}>${text}</button>`;
        })}
      </div>
    </div>`;
}

function SheetReview({ row, formFields, address, onCorrect }) {
  const { sheet } = row;
  const warnings = sheetWarnings(sheet);
  const issues = issueCells(sheet);
  const corrections = editedEntries(sheet, row.edited, formFields);
  return html`
    ${warnings.length > 0 && html`<div class="warn-box">${warnings.map((w) => html`<div>⚠ ${w}</div>`)}</div>`}
    ${issues.length === 0
      ? html`<p class="muted">Kontrol gerektiren hücre yok.</p>`
      : issues.map((issue) => html`<${IssueCard} key=${`${issue.field}:${issue.cell.index}`} issue=${issue}
          formFields=${formFields} address=${address} sheet=${sheet} onCorrect=${onCorrect} />`)}
    ${corrections.length > 0 && html`<p class="edited">Elle düzeltilen: ${corrections.join(', ')}</p>`}
    <table class="field-values">
      <tbody>
        ${sheetFields(sheet).map((field, i) => {
          const text = fieldText(sheet, field.name);
          return html`<tr key=${i}><th>${fieldLabel(field.name)}</th>
            <td class="mono">${text === '' ? '—' : text.replace(/ /g, '·')}</td></tr>`;
        })}
      </tbody>
    </table>
    <p class="small muted">Okuma ${sheet.millis} ms · eşik ${Math.round(Number(sheet.threshold) || 0)} · ${sheet.marks_found} hizalama işareti</p>`;
}

// The scanned page: fits the panel's width at first; zoomed with the
// buttons, Ctrl and the wheel or the keys + - 0, moved with the wheel, the
// arrow keys or by dragging.
function ScanView({ address }) {
  const [zoom, setZoom] = useState(1);
  const box = useRef(null);
  const drag = useRef(null);
  const zoomTo = (next) => {
    const node = box.current;
    if (!node || next === zoom) return;
    // The point in the middle of the view stays in the middle.
    const ratio = next / zoom;
    const middleX = (node.scrollLeft + node.clientWidth / 2) * ratio;
    const middleY = (node.scrollTop + node.clientHeight / 2) * ratio;
    setZoom(next);
    requestAnimationFrame(() => {
      node.scrollLeft = middleX - node.clientWidth / 2;
      node.scrollTop = middleY - node.clientHeight / 2;
    });
  };
  const onWheel = (event) => {
    if (!event.ctrlKey) return;
    event.preventDefault();
    zoomTo(zoomStep(zoom, event.deltaY < 0 ? 1 : -1));
  };
  const onKey = (event) => {
    const step = { '+': 1, '=': 1, '-': -1 }[event.key];
    if (step) zoomTo(zoomStep(zoom, step));
    else if (event.key === '0') zoomTo(1);
    else return;
    event.preventDefault();
  };
  const onPointerDown = (event) => {
    const node = box.current;
    drag.current = { x: event.clientX, y: event.clientY, left: node.scrollLeft, top: node.scrollTop };
    node.setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event) => {
    const from = drag.current;
    if (!from) return;
    box.current.scrollLeft = from.left - (event.clientX - from.x);
    box.current.scrollTop = from.top - (event.clientY - from.y);
  };
  return html`
    <div class="scan-view">
      <div class="scan-zoom" role="group" aria-label="Yakınlaştırma">
        <button class="btn small" aria-label="Uzaklaştır" disabled=${zoom <= 1} onClick=${() => zoomTo(zoomStep(zoom, -1))}>−</button>
        <span class="small">%${Math.round(zoom * 100)}</span>
        <button class="btn small" aria-label="Yakınlaştır" disabled=${zoom >= 4} onClick=${() => zoomTo(zoomStep(zoom, 1))}>+</button>
        <button class="btn small" disabled=${zoom === 1} onClick=${() => zoomTo(1)}>Genişliğe sığdır</button>
      </div>
      <div ref=${box} class=${`scan-frame ${zoom > 1 ? 'zoomed' : ''}`} tabindex="0" role="group" aria-label="Taranan kağıt; + ve - ile yakınlaştırın, oklarla kaydırın"
        onWheel=${onWheel} onKeyDown=${onKey} onPointerDown=${onPointerDown} onPointerMove=${onPointerMove}
        onPointerUp=${() => { drag.current = null; }} onPointerCancel=${() => { drag.current = null; }}>
        <img class="scan-image" src=${address} alt="Taranan kağıt" draggable="false" style=${{ width: `${zoom * 100}%` }} />
      </div>
    </div>`;
}

// After a correction the focus goes to the cell that now stands where the
// corrected one stood (the next one to check), or to the panel's heading
// when none is left.
function useFocusAfterCorrection(panel, rowKey) {
  const pending = useRef(null);
  useEffect(() => {
    const at = pending.current;
    if (at === null || !panel.current) return;
    pending.current = null;
    const cards = panel.current.querySelectorAll('.issue-card');
    const card = cards[Math.min(at, cards.length - 1)];
    const target = card ? (card.querySelector('.choice.chosen') ?? card.querySelector('.choice')) : panel.current.querySelector('h2');
    target?.focus();
  });
  useEffect(() => { pending.current = null; }, [rowKey]);
  return (event) => {
    const card = event.target.closest?.('.choice') && event.target.closest('.issue-card');
    if (!card) return;
    pending.current = [...panel.current.querySelectorAll('.issue-card')].indexOf(card);
  };
}

// The form choice of row `row`: a form reached by keys is read with once the
// choice settles (review_choice.js); meanwhile, and while the program reads,
// the list shows the form chosen, not the one the page was last read with.
function useFormChoice(row, readingForm, onReread) {
  const [waiting, setWaiting] = useState(null);
  const byKeys = useRef(false);
  const choice = useMemo(() => new SettledChoice({ apply: onReread, waiting: setWaiting }), [row.key]);
  // Leaving the page (another row, or the panel closes) takes the choice it waits with.
  useEffect(() => () => choice.commit(), [choice]);
  return {
    shown: waiting ?? readingForm ?? row.form ?? '',
    onKeyDown: (e) => {
      if (e.key === 'Enter') choice.commit();
      // Escape leaves the page as it was read, and closes the panel.
      if (e.key === 'Escape') choice.cancel();
      byKeys.current = movesChoice(e.key);
    },
    onPointerDown: () => { byKeys.current = false; },
    onChange: (e) => choice.choose(e.currentTarget.value, byKeys.current),
    onBlur: () => choice.commit(),
  };
}

// rereadForm: the form the page is being read with again, or null.
export function ReviewPanel({ row, position, info, rereadForm = null, onCorrect, onReread, onDelete, onClose }) {
  const [showImage, setShowImage] = useState(false);
  const formChoice = useFormChoice(row, rereadForm, onReread);
  const panel = useRef(null);
  const noteCorrection = useFocusAfterCorrection(panel, row.key);
  const forms = info.forms || [];
  const formFields = forms.find((form) => form.id === row.form)?.fields || [];
  const address = imageAddress(row.control || row.image);
  const confident = row.form_confident !== false;
  return html`
    <aside ref=${panel} class="review" aria-label="Kağıt kontrolü" onClickCapture=${noteCorrection}
      onKeyDown=${(e) => { if (e.key === 'Escape' && !e.defaultPrevented) { e.preventDefault(); onClose(); } }}>
      <div class="review-head">
        <h2 tabindex="-1">${position + 1}. kağıt</h2>
        <button class="link" onClick=${onClose}>Kapat</button>
      </div>
      <label class=${`form-choice ${confident ? '' : 'doubt'}`}>
        <span>${confident ? 'Form' : 'Form kesin tanınamadı — doğru formu seçin'}</span>
        <select aria-label="Form" value=${formChoice.shown} onChange=${formChoice.onChange} onKeyDown=${formChoice.onKeyDown}
          onPointerDown=${formChoice.onPointerDown} onBlur=${formChoice.onBlur} aria-busy=${rereadForm !== null}>
          ${!forms.some((form) => form.id === row.form) && html`<option value=${row.form ?? ''} disabled>—</option>`}
          ${forms.map((form) => html`<option key=${form.id} value=${form.id}>${form.name}</option>`)}
        </select>
      </label>
      ${row.sheet
        ? html`<${SheetReview} row=${row} formFields=${formFields} address=${address} onCorrect=${onCorrect} />`
        : html`<p class="msg-box error">${row.error ?? ''}</p>`}
      <button class="btn small" aria-expanded=${showImage} onClick=${() => setShowImage(!showImage)}>${showImage ? 'Taramayı gizle' : 'Taramayı göster'}</button>
      ${showImage && html`<${ScanView} address=${address} />`}
      ${onDelete && html`<button class="link danger" title="Yanlış, tekrar okutulmuş ya da başka sınava ait kağıdı sınavdan çıkarır"
        onClick=${onDelete}>Bu kağıdı sil</button>`}
    </aside>`;
}
