// Everything the program puts on paper goes one way: the view is drawn into
// a hidden print container, its images are decoded, and the web view's print
// is opened; the print rules (evaluation.css) then show only that container.
// Also the dialog that prints copies of the program's own blank sheets.

import { render } from './vendor/preact.js';
import { useState } from './vendor/hooks.js';
import { call } from './host.js';
import { html } from './html.js';
import { Modal } from './modal.js';
import { BlankCopies } from './reports.js';
import { copiesCount } from './report_texts.js';
import { COMMAND } from './program_names.js';

const DEFAULT_COPIES = 30;
const BLANK_HINT_MIDDLE = ' (sayfaya sığdır kapalı) ve mümkünse ';
const BLANK_HINT_END = ' seçin. Kitapçık türünü (A/B/C/D) öğrenci kendisi işaretler. Matbaa formları (ör. OPTİK-129) burada yazdırılmaz.';
let container = null;

export async function printElement(view) {
  if (!container) {
    container = document.createElement('div');
    container.className = 'print-root';
    document.body.appendChild(container);
  }
  render(null, container);
  render(view, container);
  // An image that cannot be decoded must not hold the print up.
  await Promise.all([...container.querySelectorAll('img')].map((img) => img.decode().catch(() => {})));
  window.print();
}

export function BlankFormDialog({ forms, close, error }) {
  const offered = forms.filter((form) => form.printable);
  const [chosen, setChosen] = useState(offered[0]?.id ?? null);
  const [copies, setCopies] = useState(DEFAULT_COPIES);
  const [busy, setBusy] = useState(false);
  const submit = async (event) => {
    event?.preventDefault();
    if (busy || !chosen) return;
    setBusy(true);
    try {
      const svg = await call(COMMAND.blankForm, { id: chosen });
      await printElement(html`<${BlankCopies} svg=${svg} copies=${copies} />`);
      close();
    } catch (failure) {
      error(String(failure));
    } finally {
      setBusy(false);
    }
  };
  return html`
    <${Modal} label="Boş optik yazdır" className="blank-dialog" onClose=${close} onSubmit=${submit}>
        <div class="dialog-head">
          <h2>Boş optik yazdır</h2>
          <button type="button" class="link" onClick=${close}>Vazgeç</button>
        </div>
        ${offered.length === 0
          ? html`<p class="muted">Programdan yazdırılabilen bir optik form yok.</p>`
          : html`
            <label class="field">Optik form
              <select value=${chosen} onChange=${(e) => setChosen(e.currentTarget.value)}>
                ${offered.map((form) => html`<option value=${form.id}>${form.name}</option>`)}
              </select>
            </label>
            <label class="field">Kaç adet
              <input type="number" min="1" max="500" value=${copies}
                onInput=${(e) => setCopies(copiesCount(e.currentTarget.value))} />
            </label>
            <p class="muted">Yazdırma penceresinde <strong>kağıt A4</strong>, <strong>ölçek %100</strong>${BLANK_HINT_MIDDLE}<strong>renkli</strong>${BLANK_HINT_END}</p>
            <div class="dialog-buttons">
              <button type="submit" class="btn primary" disabled=${busy || !chosen}>
                ${busy ? 'Hazırlanıyor…' : `${copies} adet yazdır`}
              </button>
            </div>`}
    </${Modal}>`;
}
