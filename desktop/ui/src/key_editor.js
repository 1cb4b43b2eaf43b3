// The answer-key editor at the top of the evaluation: one row per booklet,
// one key input per subject, the subject names, the choice of a scanned key
// sheet and the completeness badges. Every edit goes to the panel's actions.

import { useRef, useState } from './vendor/hooks.js';
import { html } from './html.js';
import { redrawnOnChange } from './redraw_on_change.js';
import {
  SINGLE_BOOKLET, answerFields, bookletTexts, bookletValues, completenessBadges, keyTextShown, markCount,
  normalizeKeyText, subjectName,
} from './answer_key.js';
import { fieldLabel, fieldText } from './sheet_fields.js';

const PLACEHOLDER_LIMIT = 20;  // dashes shown in an empty key input at most
const HELP_BEFORE = 'Sütun başlığına dersin adını yazabilirsiniz (ör. Matematik). Her ders için şıkları sırayla yazın (ör. ';
const HELP_AFTER = '). Boşluk ya da "-": o soru değerlendirilmez; "*": iptal edilen soru, herkese doğru sayılır. Çift işaretli cevap yanlış sayılır.';

function pageChoiceLabel(row) {
  const name = fieldText(row.sheet, 'ad_soyad').trim();
  const booklet = fieldText(row.sheet, 'kitapcik');
  return `${row.page}. kağıt${name ? ` · ${name}` : ''}${booklet ? ` · ${booklet} kitapçığı` : ''}`;
}

function KeyInput({ form, booklet, field, keyValue, onKeyText }) {
  const text = bookletTexts(keyValue, form.id, booklet)[field.name] || '';
  const subject = subjectName(keyValue, field.name);
  const n = markCount(text);
  const label = booklet === SINGLE_BOOKLET ? `${subject} anahtarı` : `${booklet} kitapçığı ${subject} anahtarı`;
  return html`
    <td>
      <input class="key-input mono" style=${`--key-letters: ${field.rows}`} spellcheck="false" value=${keyTextShown(text)} aria-label=${label}
        placeholder=${'-'.repeat(Math.min(field.rows, PLACEHOLDER_LIMIT))}
        onInput=${(e) => {
          const next = normalizeKeyText(e.currentTarget.value, field);
          e.currentTarget.value = keyTextShown(next);
          onKeyText(form.id, booklet, field.name, next);
        }} />
      <div class=${`key-count ${n > 0 && n !== field.rows ? 'warn' : ''}`}>${n}/${field.rows}</div>
    </td>`;
}

// The choice of a scanned key sheet among the form's pages: thousands of
// options in a large exam, which cost the browser a second and more for
// 10,000 (its width is fixed, so that it never measures them all). They are
// made when the list is first used, by the pointer or by a key that opens
// or moves it, before it opens or moves; not with the panel, nor when Tab
// passes it; then drawn again only when the pages change.
function PageChoice({ formId, rows, onTakeFromPage }) {
  const [used, setUsed] = useState(false);
  const use = () => setUsed(true);
  const onKeyDown = (event) => {
    if (event.key !== 'Tab' && event.key !== 'Shift' && event.key !== 'Escape') use();
  };
  const formRows = used ? rows.filter((row) => row.form === formId) : [];
  return html`
    <select class="page-choice" aria-label="Okutulan kağıttan al" value="" onPointerDown=${use} onMouseDown=${use} onKeyDown=${onKeyDown}
      onChange=${(e) => {
        const pageKey = e.currentTarget.value;
        e.currentTarget.value = '';
        if (pageKey) onTakeFromPage.current(pageKey);
      }}>
      <option value="">Okutulan kağıttan al…</option>
      ${formRows.map((row) => html`<option value=${row.key}>${pageChoiceLabel(row)}</option>`)}
    </select>`;
}
const PageChoiceOnChange = redrawnOnChange(PageChoice);

export function KeyEditor({ form, keyValue, rows, open, onKeyText, onSubjectName, onTakeFromPage, onToggle }) {
  const booklets = bookletValues(form);
  const fields = answerFields(form);
  // The latest handler, without redrawing the page choice for a new one.
  const takeFromPage = useRef(onTakeFromPage);
  takeFromPage.current = onTakeFromPage;
  return html`
    <section class="key-editor">
      <div class="key-head">
        <button class="link key-toggle" onClick=${() => onToggle(!open)}>
          <span aria-hidden="true">${open ? '▾' : '▸'}</span> <strong>Cevap anahtarı</strong>
        </button>
        <div class="key-badges">
          ${completenessBadges(form, keyValue).map((badge) => html`
            <span class=${`badge ${badge.style}`} title=${badge.title || undefined}>${badge.text}</span>`)}
          ${!open && html`<button class="btn small" onClick=${() => onToggle(true)}>Düzenle</button>`}
        </div>
      </div>
      ${open && html`
        <${PageChoiceOnChange} formId=${form.id} rows=${rows} onTakeFromPage=${takeFromPage} />
        <p class="muted key-help">${HELP_BEFORE}<span class="mono">ABCDE…</span>${HELP_AFTER}</p>
        <div class="key-table-wrap">
          <table class="key-table">
            <thead>
              <tr>
                ${booklets.length > 1 && html`<th>Kitapçık</th>`}
                ${fields.map((field) => html`
                  <th>
                    <input class="subject-input" maxLength="40" value=${keyValue.names?.[field.name] ?? ''}
                      placeholder=${fieldLabel(field.name)} title="Dersin bu sınavdaki adı (karnede ve listelerde görünür)"
                      aria-label=${`${fieldLabel(field.name)} ders adı`}
                      onInput=${(e) => onSubjectName(field.name, e.currentTarget.value)} />
                    <span class="muted"> (${field.rows})</span>
                  </th>`)}
              </tr>
            </thead>
            <tbody>
              ${booklets.map((booklet) => html`
                <tr>
                  ${booklets.length > 1 && html`<td><strong>${booklet}</strong></td>`}
                  ${fields.map((field) => html`
                    <${KeyInput} form=${form} booklet=${booklet} field=${field} keyValue=${keyValue} onKeyText=${onKeyText} />`)}
                </tr>`)}
            </tbody>
          </table>
        </div>`}
    </section>`;
}
