// The form request dialog: the user sends the vendor an image of a blank
// sheet that is not among the installed forms (scanned, or taken from a
// file), with its name, publisher, a way to reach them and a note, and sees
// the requests sent so far with their state. A failed action keeps what was
// typed and the image, so that it can be tried again.

import { useEffect, useRef, useState } from './vendor/hooks.js';
import { call, dialog } from './host.js';
import { html } from './html.js';
import { Modal } from './modal.js';
import { imageAddress } from './image_address.js';
import { REQUEST_LIMITS, canSendRequest, requestStatusLabel, scanHint, sentText } from './form_request_text.js';
import { COMMAND } from './program_names.js';

const FILE_FILTERS = [{ name: 'PDF veya görüntü', extensions: ['pdf', 'jpg', 'jpeg', 'png'] }];

function RequestList({ list }) {
  if (!list || list.length === 0) return null;
  return html`
    <h3>Gönderdikleriniz</h3>
    <ul class="request-list">
      ${list.map((item, index) => {
        const label = requestStatusLabel(item.status);
        return html`
          <li key=${item.id ?? index}>
            <div class="request-line">
              <span>${item.name}${item.publisher && html`<span class="muted"> · ${item.publisher}</span>`}</span>
              <span class=${`badge ${label.badge}`}>${label.text}</span>
            </div>
            ${item.admin_note && html`<div class="muted small">${item.admin_note}</div>`}
          </li>`;
      })}
    </ul>`;
}

export function FormRequestDialog({ scanner, email, close }) {
  const [texts, setTexts] = useState({ name: '', publisher: '', notes: '', contact: email || '' });
  const [image, setImage] = useState(null);
  const [running, setRunning] = useState(null);  // null | 'scan' | 'file' | 'send'
  const [error, setError] = useState(null);
  const [sent, setSent] = useState(null);
  const [list, setList] = useState(null);
  // Replies that arrive after the dialog closed are dropped.
  const open = useRef(true);
  useEffect(() => () => { open.current = false; }, []);

  const loadList = () => call(COMMAND.myFormRequests).then(
    (reply) => open.current && setList(Array.isArray(reply) ? reply : []),
    () => open.current && setList([]));
  useEffect(() => { loadList(); }, []);

  const run = (action, promise, onReply) => {
    setRunning(action);
    setError(null);
    promise.then(
      (reply) => {
        if (!open.current) return;
        setRunning(null);
        onReply(reply);
      },
      (failure) => {
        if (!open.current) return;
        setRunning(null);
        setError(String(failure));
      });
  };

  const scan = () => run('scan', call(COMMAND.scanRequestImage, { scanner }), setImage);
  const pickFile = async () => {
    let chosen;
    try {
      chosen = await dialog.open({ multiple: false, filters: FILE_FILTERS });
    } catch (failure) {
      setError(String(failure));
      return;
    }
    const path = Array.isArray(chosen) ? (chosen.length === 1 ? chosen[0] : null) : chosen;
    if (!path || !open.current) return;
    run('file', call(COMMAND.importRequestImage, { path }), setImage);
  };
  const send = (event) => {
    event.preventDefault();
    if (!canSendRequest({ image, name: texts.name, running })) return;
    run('send', call(COMMAND.sendFormRequest, { meta: texts, image }), (reply) => {
      setSent(reply);
      loadList();
    });
  };
  const another = () => {
    setSent(null);
    setImage(null);
    setTexts({ ...texts, name: '', publisher: '', notes: '' });
  };
  const field = (key) => ({
    value: texts[key],
    maxLength: REQUEST_LIMITS[key],
    onInput: (e) => setTexts({ ...texts, [key]: e.currentTarget.value }),
  });

  return html`
    <${Modal} label="Yeni optik gönder" className="form-request-dialog" onClose=${close}>
        <div class="form-request-head">
          <h2>Optiğiniz listede yok mu?</h2>
          <button type="button" class="btn link" onClick=${close}>Kapat</button>
        </div>
        ${sent
          ? html`
            <div class="msg ok form-request-sent">
              <p>${sentText(sent)}</p>
              <button type="button" class="btn" onClick=${another}>Başka optik gönder</button>
            </div>`
          : html`
            <form class="form-request-grid" onSubmit=${send}>
              <div class="form-request-image">
                ${image
                  ? html`<img src=${imageAddress(image)} alt="Gönderilecek boş form" />`
                  : html`<div class="form-request-frame">Boş formun görüntüsü</div>`}
                <button type="button" class="btn" disabled=${!scanner || running !== null} title=${scanHint(scanner)}
                  onClick=${scan}>${running === 'scan' ? 'Taranıyor…' : 'Tarayıcıdan tara'}</button>
                <button type="button" class="btn" disabled=${running !== null} onClick=${pickFile}>
                  ${running === 'file' ? 'Açılıyor…' : 'Dosyadan seç'}</button>
              </div>
              <div class="form-request-fields">
                <p class="msg warn">Yalnızca <b>boş</b> (doldurulmamış) form gönderin. Öğrenci adı, numarası ya da cevabı olan kağıt göndermeyin.</p>
                <label class="field">Formun adı
                  <input ...${field('name')} required placeholder="ör. Bilgi Sarmal TYT Cevap Kağıdı" /></label>
                <label class="field">Yayınevi
                  <input ...${field('publisher')} placeholder="ör. Bilgi Sarmal" /></label>
                <label class="field">Size ulaşabileceğimiz e-posta / telefon
                  <input ...${field('contact')} /></label>
                <label class="field">Not
                  <textarea ...${field('notes')} rows="3"
                    placeholder="ör. Çıktının hangi platforma aktarılacağı, ders/soru dağılımı"></textarea></label>
                ${error && html`<div class="msg error form-request-error">${error}</div>`}
                <button type="submit" class="btn primary" disabled=${!canSendRequest({ image, name: texts.name, running })}>
                  ${running === 'send' ? 'Gönderiliyor…' : 'Gönder'}</button>
              </div>
            </form>`}
        <${RequestList} list=${list} />
    </${Modal}>`;
}
