// The scanner dialog: the scanners found on the network and through the
// system's drivers, a search of the whole local network when the quick one
// finds nothing, adding a scanner by its address, the USB devices that
// cannot scan, and the choice saved as the default scanner. At the first
// start it cannot be dismissed until a scanner is saved.

import { useEffect, useState } from './vendor/hooks.js';
import { call } from './host.js';
import { html } from './html.js';
import { Modal } from './modal.js';
import {
  ADD_BY_ADDRESS_HELP, USB_NO_DRIVER_HINT, USB_PRINTER_ONLY_HINT, mergeScanners, scannerLine, unusableUsbDevices,
} from './scanner_texts.js';
import { COMMAND } from './program_names.js';

// The answer of commands that this build of the program does not have yet.
const UNAVAILABLE_TEXT = 'Bu işlem henüz kullanılamıyor.';

// onGoOn: the first start's way on to the main screen without a scanner,
// offered once a search that includes the sweep of the network has found
// nothing, so that a user who only imports files is not locked out.
// wentOnBefore: the user went on without a scanner at an earlier start; the
// way on is then offered at once.
export function ScannerDialog({ current, firstRun, onClose, onSaved, onGoOn, wentOnBefore = false }) {
  const [list, setList] = useState(current ? [current] : []);
  const [selected, setSelected] = useState(current ? current.id : null);
  const [searching, setSearching] = useState(false);
  const [typed, setTyped] = useState('');
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState(null);
  const [usb, setUsb] = useState([]);
  // Without discovery in the program the first-run choice could never be made.
  const [noDiscovery, setNoDiscovery] = useState(false);
  const [sweptEmpty, setSweptEmpty] = useState(false);
  const closable = !firstRun || noDiscovery;

  const search = async (sweep) => {
    setSearching(true);
    setError(null);
    try {
      // A listing that failed (the local scanners did not answer in time)
      // found nothing: the sweep still runs, and the failure is told only
      // when nothing was found at all.
      let failed = null;
      const listed = async (wide) => {
        try {
          return await call(COMMAND.listScanners, { sweep: wide });
        } catch (failure) {
          if (failure === UNAVAILABLE_TEXT) throw failure;
          failed = failure;
          return [];
        }
      };
      let found = await listed(sweep);
      if (found.length === 0 && !sweep) {
        failed = null;
        found = await listed(true);
      }
      if (found.length === 0) {
        setSweptEmpty(true);
        if (failed !== null) setError(String(failed));
      }
      setList((l) => mergeScanners(l, found));
      setSelected((s) => s ?? found[0]?.id ?? null);
    } catch (failure) {
      if (failure === UNAVAILABLE_TEXT) setNoDiscovery(true);
      setError(String(failure));
    } finally {
      setSearching(false);
    }
  };

  useEffect(() => {
    search(false);
    call(COMMAND.usbDevices).then((devices) => Array.isArray(devices) && setUsb(devices), () => {});
  }, []);

  const add = async () => {
    const host = typed.trim();
    if (host === '') return;
    setAdding(true);
    setError(null);
    try {
      const found = await call(COMMAND.addScanner, { host });
      setList((l) => mergeScanners(l, [found]));
      setSelected(found.id);
      setTyped('');
    } catch (failure) {
      setError(String(failure));
    } finally {
      setAdding(false);
    }
  };

  const save = async () => {
    const scanner = list.find((s) => s.id === selected);
    if (!scanner) return;
    try {
      await call(COMMAND.setDefaultScanner, { scanner });
    } catch {
      return;
    }
    onSaved(scanner);
  };

  const unusable = unusableUsbDevices(usb, list);
  return html`
    <${Modal} label="Yazıcı seçimi" className="scanner-dialog" onClose=${closable ? onClose : undefined}>
        <div class="dialog-head">
          <h2>${firstRun ? 'Kullanacağınız yazıcıyı seçin' : 'Yazıcı'}</h2>
          ${closable && html`<button class="link" onClick=${onClose}>Kapat</button>`}
        </div>
        <p class="small muted">Seçtiğiniz cihaz varsayılan olarak kaydedilir; program her açılışta doğrudan onu kullanır. Değiştirmek için üstteki<b> Yazıcı</b> menüsünü açın. Ağ yoksa cihazı <b>USB kablosuyla</b> bağlayın: sürücüsü kuruluysa burada "USB kablo" olarak görünür.</p>
        <div class="side-head">
          <b>Bulunan cihazlar</b>
          <button class="link" disabled=${searching} onClick=${() => search(true)}>${searching ? 'Aranıyor…' : 'Yeniden ara'}</button>
        </div>
        ${list.length === 0 && html`<p class="muted">${searching ? 'Ağdaki tarayıcılar aranıyor…'
          : 'Cihaz bulunamadı. Tarayıcının açık ve bu bilgisayarla aynı ağda olduğundan emin olun ya da aşağıdan IP adresiyle ekleyin.'}</p>`}
        <div class="scanner-list">
          ${list.map((scanner) => html`
            <label key=${scanner.id} class=${`scanner-choice ${scanner.id === selected ? 'chosen' : ''}`}>
              <input type="radio" name="default-scanner" checked=${scanner.id === selected} onChange=${() => setSelected(scanner.id)} />
              <span>
                <span class="scanner-name">${scanner.name}${current && scanner.id === current.id && html` <span class="badge ok">Varsayılan</span>`}</span>
                <span class="small muted">${scannerLine(scanner)}</span>
              </span>
            </label>`)}
        </div>
        ${unusable.length > 0 && html`
          <b>USB ile takılı, tarayıcı olarak kullanılamayan cihazlar</b>
          ${unusable.map((device) => html`
            <div key=${device.hardware_id} class="usb-device">
              <b>${device.name}</b>
              <div class="small muted">${device.kind === 'no_driver' ? USB_NO_DRIVER_HINT : USB_PRINTER_ONLY_HINT}</div>
            </div>`)}`}
        <details class="add-by-address">
          <summary>Listede yok mu? IP adresiyle ekleyin</summary>
          <div class="add-row">
            <input aria-label="Tarayıcının IP adresi" placeholder="ör. 192.168.1.40 ya da 192.168.1.40:9095" value=${typed}
              onInput=${(e) => setTyped(e.currentTarget.value)}
              onKeyDown=${(e) => { if (e.key === 'Enter') { e.preventDefault(); add(); } }} />
            <button class="btn" disabled=${adding || typed.trim() === ''} onClick=${add}>${adding ? 'Deneniyor…' : 'Ekle'}</button>
          </div>
          <p class="small muted">${ADD_BY_ADDRESS_HELP}</p>
        </details>
        ${error && html`<p class="msg-box error">${error}</p>`}
        <div class="dialog-buttons">
          ${closable && html`<button class="btn ghost" onClick=${onClose}>Vazgeç</button>`}
          ${firstRun && !closable && onGoOn && (wentOnBefore || (sweptEmpty && list.length === 0))
            && html`<button class="btn" onClick=${onGoOn}>Tarayıcı olmadan devam et</button>`}
          <button class="btn primary" disabled=${selected === null} onClick=${save}>Varsayılan yap ve devam et</button>
        </div>
    </${Modal}>`;
}
