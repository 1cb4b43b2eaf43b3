// The template tool view: a blank answer sheet becomes a form package without
// any JSON typed. The user opens or scans a blank form, draws a frame around
// the bubbles of each field on the page, adjusts what the view guessed, tries
// the template on a filled sheet, and installs or saves the package. Fields
// and package data are kept as a draft in local storage; the opened page is
// not (the program forgets it at exit too).

import { useEffect, useMemo, useReducer, useRef, useState } from './vendor/hooks.js';
import { call, dialog } from './host.js';
import { html } from './html.js';
import { Modal } from './modal.js';
import { imageAddress } from './image_address.js';
import { fieldLabel } from './sheet_fields.js';
import {
  defaultMeta, defaultProfile, expectedValueCount, exportProfile, FIELD_COLORS, FIELD_KINDS, formSpec,
  frameRect, isReady, KNOWN_FIELD_NAMES, kindOrder, notReadyText,
  packageFileName, presetValues, readDraft, splitValues, trialCells, VALUE_PRESETS, writeDraft, zoomIn, zoomOut,
} from './template_tool_logic.js';
import { initialTemplateTool, templateToolReducer } from './template_tool_state.js';
import { COMMAND } from './program_names.js';

// The builder runs this long after the last change of the definition.
const BUILD_DEBOUNCE_MS = 250;
const SHEET_FILTERS = [{ name: 'PDF veya görüntü', extensions: ['pdf', 'jpg', 'jpeg', 'png'] }];
const PACKAGE_FILTERS = [{ name: 'Form paketi', extensions: ['json'] }];
const ERROR_COLOR = '#c0262d';

// The outcome of the last step. The side panel scrolls, and the steps that
// end with a message sit at its bottom: each new message is brought into view.
function Message({ message, onClear }) {
  const box = useRef(null);
  useEffect(() => {
    if (message) box.current?.scrollIntoView({ block: 'nearest' });
  }, [message]);
  if (!message) return null;
  return html`<div ref=${box} class=${`msg ${message.ok ? 'ok' : 'error'}`} role="status" onClick=${onClear}>${message.text}</div>`;
}

function FieldList({ fields, build, selected, onSelect, analysed }) {
  const errorOf = (name) => build?.errors.find((e) => e.name === name);
  const builtNames = new Set((build?.fields ?? []).map((f) => f.name));
  return html`
    <section class="tt-section">
      <h3>2. Alanlar${fields.length > 0 ? ` (${fields.length})` : ''}</h3>
      <p class="muted tt-hint">${analysed
        ? 'Bir alanın tüm baloncuklarını içine alan bir çerçeve çizin; satır/sütun kendiliğinden bulunur.'
        : 'Boş formu açınca, alanları görüntü üzerinde fareyle çerçeveleyin.'}</p>
      <ul class="tt-fields">
        ${fields.map((field, index) => {
          const error = errorOf(field.name);
          const classes = ['tt-field', index === selected ? 'selected' : '', error ? 'failed' : ''].join(' ');
          return html`<li key=${index} class=${classes} onClick=${() => onSelect(index)}>
            <span class="tt-swatch" style=${{ background: FIELD_COLORS[index % FIELD_COLORS.length] }}></span>
            <span class="tt-field-name">${field.name}</span>
            <span class="muted">${field.rows}×${field.cols}</span>
            ${error ? html`<span class="badge err">hata</span>`
              : builtNames.has(field.name) ? html`<span class="badge ok">✓</span>` : null}
          </li>`;
        })}
      </ul>
    </section>`;
}

function FieldEditor({ field, error, redraw, onChange, onRedraw, onDelete }) {
  const [valuesText, setValuesText] = useState(field.values.join(','));
  useEffect(() => {
    // Follow changes from elsewhere (a preset, a new frame) unless the typed text already says the same.
    if (splitValues(valuesText).join(',') !== field.values.join(',')) setValuesText(field.values.join(','));
  }, [field.values]);
  const number = (e) => Number(e.currentTarget.value);
  const expected = expectedValueCount(field);
  return html`
    <div class="tt-editor">
      ${error && html`<div class="msg error">${error.error}</div>`}
      <label>Ad
        <input list="tt-known-names" value=${field.name}
          onInput=${(e) => onChange({ name: e.currentTarget.value.trim() })} />
      </label>
      <datalist id="tt-known-names">
        ${KNOWN_FIELD_NAMES.map((name) => html`<option value=${name}>${fieldLabel(name)}</option>`)}
      </datalist>
      <label>Tür
        <select value=${field.kind} onChange=${(e) => onChange({ kind: e.currentTarget.value })}>
          ${FIELD_KINDS.map((k) => html`<option value=${k.kind}>${k.label}</option>`)}
        </select>
      </label>
      <div class="tt-row">
        <label>Satır <input type="number" min="1" value=${field.rows} onInput=${(e) => onChange({ rows: number(e) })} /></label>
        <label>Sütun <input type="number" min="1" value=${field.cols} onInput=${(e) => onChange({ cols: number(e) })} /></label>
        ${field.kind === 'answers' && html`
          <label>İlk soru <input type="number" min="1" value=${field.first_question}
            onInput=${(e) => onChange({ first_question: number(e) })} /></label>`}
      </div>
      <div class="tt-values">
        <span>Değerler <span class="muted">(${field.values.length}/${expected} — ${kindOrder(field.kind)})</span></span>
        <div class="tt-row">
          <select value="" aria-label="Hazır küme"
            onChange=${(e) => { if (e.currentTarget.value) onChange({ values: presetValues(e.currentTarget.value, expected) }); e.currentTarget.value = ''; }}>
            <option value="">Hazır küme…</option>
            ${VALUE_PRESETS.map((p) => html`<option value=${p.id}>${p.label}</option>`)}
          </select>
          <input class="mono" value=${valuesText} aria-label="Değerler"
            onInput=${(e) => { setValuesText(e.currentTarget.value); onChange({ values: splitValues(e.currentTarget.value) }); }} />
        </div>
      </div>
      <div class="tt-row">
        <button class=${`btn small ${redraw ? 'primary' : ''}`} onClick=${onRedraw}>
          ${redraw ? 'Yeni çerçeveyi çizin…' : 'Çerçeveyi yeniden çiz'}</button>
        <button class="btn small ghost" onClick=${onDelete}>Sil</button>
      </div>
    </div>`;
}

function TrialView({ trial, onShowControl }) {
  return html`
    <div class="tt-trial">
      ${trial.sheet.fields.map((field) => html`
        <div class="tt-trial-row" key=${field.name}>
          <span>${fieldLabel(field.name)}</span><span class="mono">${trialCells(field)}</span>
        </div>`)}
      <a href="#" onClick=${(e) => { e.preventDefault(); onShowControl(); }}>Kontrol görselini aç</a>
    </div>`;
}

function Canvas({ analysis, fields, build, selected, zoom, setZoom, showRings, setShowRings, redraw, onFrame }) {
  const layer = useRef(null);
  const [frame, setFrame] = useState(null);
  if (!analysis) {
    return html`
      <div class="tt-canvas tt-empty">
        <div class="tt-empty-mark">⊞</div>
        <p>Boş formu taratın ya da dosyadan açın.</p>
        <p class="muted">Sol kenarında siyah hizalama işaretleri olan optik formlar desteklenir.</p>
      </div>`;
  }
  const toPage = (e) => {
    const box = layer.current.getBoundingClientRect();
    return [(e.clientX - box.left) / box.width * analysis.width, (e.clientY - box.top) / box.height * analysis.height];
  };
  const down = (e) => {
    if (e.button !== 0) return;
    const p = toPage(e);
    setFrame({ a: p, b: p });
  };
  const move = (e) => frame && setFrame({ a: frame.a, b: toPage(e) });
  const up = (e) => {
    if (!frame) return;
    const end = toPage(e);
    setFrame(null);
    onFrame(frameRect(frame.a, end), end);
  };
  const radius = build ? build.radius : 18;
  const drawn = frame && frameRect(frame.a, frame.b);
  return html`
    <div class="tt-canvas">
      <div class="tt-toolbar">
        <button class="btn small" onClick=${() => setZoom(zoomOut(zoom))}>−</button>
        <span class="tt-zoom">%${Math.round(zoom * 100)}</span>
        <button class="btn small" onClick=${() => setZoom(zoomIn(zoom))}>+</button>
        <label><input type="checkbox" checked=${showRings} onChange=${(e) => setShowRings(e.currentTarget.checked)} /> Algılanan baloncuklar</label>
        <span class="muted">${redraw ? 'Seçili alan için yeni çerçeve çizin' : 'Alan eklemek için çerçeve çizin'}</span>
      </div>
      <div class="tt-page-area" tabindex="0" role="group"
        aria-label="Boş formun görüntüsü; oklarla kaydırın, fareyle alan çerçeveleyin">
        <div class="tt-page" style=${{ width: `${analysis.width * zoom}px`, height: `${analysis.height * zoom}px` }}>
          <img src=${imageAddress(analysis.path)} draggable="false" alt="" />
          <svg ref=${layer} class="tt-layer" viewBox=${`0 0 ${analysis.width} ${analysis.height}`}
            onPointerDown=${down} onPointerMove=${move} onPointerUp=${up} onPointerLeave=${() => setFrame(null)}>
            ${analysis.marks.map((m) => html`<rect x=${m.x - 30} y=${m.y - 12} width="60" height="24" fill="none" stroke="#1f8a4c" stroke-width="4" />`)}
            ${showRings && analysis.rings.map(([x, y, r]) => html`<circle cx=${x} cy=${y} r=${r} fill="none" stroke="#2459d6" stroke-width="2.5" opacity="0.45" />`)}
            ${fields.map((field, index) => {
              const color = FIELD_COLORS[index % FIELD_COLORS.length];
              const failed = build?.errors.some((e) => e.name === field.name);
              const [x0, y0, x1, y1] = field.rect;
              const chosen = index === selected;
              const preview = build?.fields.find((f) => f.name === field.name);
              return html`<g key=${index}>
                <rect x=${x0} y=${y0} width=${x1 - x0} height=${y1 - y0} fill=${color} fill-opacity=${chosen ? 0.12 : 0.05}
                  stroke=${failed ? ERROR_COLOR : color} stroke-dasharray=${failed ? '18 10' : null} stroke-width=${chosen ? 6 : 3} />
                <text x=${x0 + 6} y=${y0 - 10} fill=${color} font-size="34" font-weight="600">${field.name}</text>
                ${preview?.bubbles.map(([x, y]) => html`<circle cx=${x} cy=${y} r=${0.55 * radius} fill=${color} opacity="0.55" />`)}
              </g>`;
            })}
            ${drawn && html`<rect x=${drawn[0]} y=${drawn[1]} width=${drawn[2] - drawn[0]} height=${drawn[3] - drawn[1]}
              fill="#2459d61f" stroke="#2459d6" stroke-width="4" stroke-dasharray="14 8" />`}
          </svg>
        </div>
      </div>
    </div>`;
}

export function TemplateTool({ scanner, onClose }) {
  const [state, dispatch] = useReducer(templateToolReducer, null,
    () => initialTemplateTool(readDraft(globalThis.localStorage) ?? { fields: [], meta: defaultMeta() }));
  const { fields, meta, analysis, build, selected, busy, message, zoom, showRings, redraw, trial, profileText, showControl } = state;

  useEffect(() => writeDraft(globalThis.localStorage, fields, meta), [fields, meta]);

  const definitionText = useMemo(() => JSON.stringify(formSpec(fields, meta)), [fields, meta]);
  useEffect(() => {
    if (!analysis) return undefined;
    const timer = setTimeout(() => {
      call(COMMAND.templateBuild, { spec: JSON.parse(definitionText) })
        .then((built) => dispatch({ type: 'built', build: built, definition: definitionText }),
          (error) => dispatch({ type: 'buildFailed', error: String(error) }));
    }, BUILD_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [definitionText, analysis]);

  // A command of the side panel: one at a time, under a busy text.
  const run = async (text, command, args) => {
    dispatch({ type: 'stepStarted', text });
    try {
      const value = await call(command, args);
      dispatch({ type: 'stepDone' });
      return { value };
    } catch (error) {
      dispatch({ type: 'stepFailed', error: String(error) });
      return null;
    }
  };

  const analysed = (result) => {
    if (result) dispatch({ type: 'analysed', analysis: result.value });
  };
  const openBlank = async () => {
    const path = await dialog.open({ filters: SHEET_FILTERS }).catch(() => null);
    if (typeof path !== 'string') return;
    analysed(await run('Görüntü çözümleniyor…', COMMAND.templateOpen, { path }));
  };
  const scanBlank = async () => analysed(await run('Taranıyor…', COMMAND.templateScan, { scanner }));

  const changeField = (index, change) => dispatch({ type: 'fieldChanged', index, change });
  const onFrame = (rect, end) => dispatch({ type: 'frameDrawn', rect, end });
  const setMeta = (change) => dispatch({ type: 'metaChanged', change });
  const setMessage = () => dispatch({ type: 'messageCleared' });
  const setSelected = (index) => dispatch({ type: 'fieldSelected', index });
  const setZoom = (next) => dispatch({ type: 'zoomChosen', zoom: next });
  const setShowRings = (shown) => dispatch({ type: 'ringsShown', shown });
  const setShowControl = (shown) => dispatch({ type: 'controlShown', shown });
  const setProfileText = (text) => dispatch({ type: 'profileTyped', text });

  const ready = isReady(analysis, fields, build, definitionText);
  const profile = exportProfile(profileText, fields, meta.name);
  const shownProfile = profileText ?? JSON.stringify(defaultProfile(fields, meta.name), null, 2);
  const canPackage = ready && !busy && meta.id !== '' && meta.name !== '';

  const tryRead = async () => {
    const path = await dialog.open({ filters: SHEET_FILTERS }).catch(() => null);
    if (typeof path !== 'string') return;
    const result = await run('Deneme okuması…', COMMAND.templateTest, { path });
    if (result) dispatch({ type: 'trialRead', trial: result.value });
  };
  const install = async () => {
    const result = await run('Ekleniyor…', COMMAND.templateInstallLocal, { meta, profile });
    if (result) {
      dispatch({ type: 'stepDone', text: `"${meta.name}" bu bilgisayarda kullanılabilir (program kapanana kadar). Taramada “Otomatik tanı” ile deneyin.` });
    }
  };
  const save = async () => {
    const path = await dialog.save({ defaultPath: packageFileName(meta), filters: PACKAGE_FILTERS }).catch(() => null);
    if (typeof path !== 'string') return;
    const result = await run('Kaydediliyor…', COMMAND.templateSave, { meta, profile, path });
    if (result) dispatch({ type: 'stepDone', text: `Paket kaydedildi: ${path}. Panel → Formlar → “Form paketi yükle” ile dağıtın.` });
  };

  const field = selected != null ? fields[selected] : null;
  return html`
    <div class="tt">
      <aside class="tt-side">
        <div class="tt-head">
          <h2>Şablon aracı</h2>
          <button class="btn small ghost" onClick=${onClose}>Kapat</button>
        </div>
        <${Message} message=${message} onClear=${setMessage} />
        ${busy && html`<div class="msg ok tt-busy">${busy}</div>`}
        <section class="tt-section">
          <h3>1. Boş form</h3>
          <div class="tt-row">
            <button class="btn" disabled=${!scanner || busy} onClick=${scanBlank}>Tarayıcıdan tara</button>
            <button class="btn" disabled=${busy} onClick=${openBlank}>Dosyadan aç</button>
          </div>
          <p class="muted tt-note">Formun boş bir örneğini 300 DPI renkli kullanın. Besleyicide kağıt yoksa camdan taranır.</p>
        </section>
        <${FieldList} fields=${fields} build=${build} selected=${selected} onSelect=${setSelected} analysed=${Boolean(analysis)} />
        ${field && html`<${FieldEditor} key=${selected} field=${field} redraw=${redraw}
          error=${build?.errors.find((e) => e.name === field.name)}
          onChange=${(change) => changeField(selected, change)}
          onRedraw=${() => dispatch({ type: 'redrawToggled' })}
          onDelete=${() => dispatch({ type: 'fieldDeleted', index: selected })} />`}
        <section class="tt-section">
          <h3>3. Deneme okuması</h3>
          <button class="btn" disabled=${!ready || busy} onClick=${tryRead}>Doldurulmuş kağıt aç</button>
          ${trial && html`<${TrialView} trial=${trial} onShowControl=${() => setShowControl(true)} />`}
        </section>
        <section class="tt-section">
          <h3>4. Paket</h3>
          <div class="tt-row">
            <label>Kimlik <input placeholder="yayinevi-lgs-1" value=${meta.id} onInput=${(e) => setMeta({ id: e.currentTarget.value })} /></label>
            <label>Sürüm <input type="number" min="1" value=${meta.version} onInput=${(e) => setMeta({ version: Number(e.currentTarget.value) })} /></label>
          </div>
          <label>Ad <input placeholder="Yayınevi LGS Cevap Kağıdı" value=${meta.name} onInput=${(e) => setMeta({ name: e.currentTarget.value })} /></label>
          <label>Yayıncı <input value=${meta.publisher} onInput=${(e) => setMeta({ publisher: e.currentTarget.value })} /></label>
          <details>
            <summary>Çıktı kolonları (${profile?.line_width} karakter)</summary>
            <p class="muted tt-note">Alanlar sırayla yan yana yazılır. Platformun beklediği düzen farklıysa JSON'u düzenleyin (başlangıç 0'dan sayılır).</p>
            <textarea rows="10" class="mono" value=${shownProfile} onInput=${(e) => setProfileText(e.currentTarget.value)}></textarea>
            ${profileText != null && html`<a href="#" onClick=${(e) => { e.preventDefault(); setProfileText(null); }}>Alanlardan yeniden üret</a>`}
          </details>
          <div class="tt-row">
            <button class="btn" disabled=${!canPackage} onClick=${install}>Bu bilgisayarda dene</button>
            <button class="btn primary" disabled=${!canPackage} onClick=${save}>Paketi kaydet</button>
          </div>
          ${!ready && analysis && html`<p class="muted">${notReadyText(build, fields)}</p>`}
        </section>
      </aside>
      <${Canvas} analysis=${analysis} fields=${fields} build=${build} selected=${selected} zoom=${zoom} setZoom=${setZoom}
        showRings=${showRings} setShowRings=${setShowRings} redraw=${redraw} onFrame=${onFrame} />
      ${showControl && trial && html`
        <${Modal} label="Kontrol görseli" className="tt-control" onClose=${() => setShowControl(false)}>
          <img src=${imageAddress(trial.control)} alt="Kontrol görseli" onClick=${() => setShowControl(false)} />
          <div class="dialog-buttons"><button class="btn" onClick=${() => setShowControl(false)}>Kapat</button></div>
        </${Modal}>`}
    </div>`;
}
