// Texts about scanners shared by the scanner dialog and the scan screen's
// scanner card, and the choices of the scanner dialog. Free of the DOM.

// Local devices are reached through the system's SANE drivers.
export function scannerConnectionLabel(scanner) {
  if (scanner.backend === 'wia') return scanner.host === 'USB' ? 'USB kablo · SANE sürücüsü' : 'SANE sürücüsü';
  if (scanner.backend === 'wsd') return `${scanner.host} · WSD`;
  return `${scanner.host} · AirScan`;
}

// The hints of the scanner dialog about devices that this system cannot scan
// with yet: what holds here is SANE, with driverless (AirScan) scanning over
// the network or, through ipp-usb, over the USB cable.
export const USB_NO_DRIVER_HINT = 'Tarayıcı sürücüsü yok. Sürücüsüz tarama için ipp-usb ve sane-airscan paketlerini kurun; '
  + 'model bunu desteklemiyorsa üreticinin Linux (SANE) tarayıcı sürücüsünü kurun, sonra "Yeniden ara".';
export const USB_PRINTER_ONLY_HINT = 'Yalnızca yazıcı olarak tanınmış. Taramak için SANE sürücüsü gerekir: ipp-usb ve '
  + 'sane-airscan paketleri sürücüsüz taramayı açar, olmazsa üreticinin Linux (SANE) tarayıcı sürücüsünü kurun; '
  + 'cihaz listede "USB kablo" olarak görünür.';
export const ADD_BY_ADDRESS_HELP = 'AirScan ya da WSD desteklemeyen cihazlar için üreticinin Linux (SANE) tarayıcı '
  + 'sürücüsünü kurup cihazı tanıtın ("scanimage -L" listesinde görünmeli); "Yeniden ara" ile listede "SANE sürücüsü" '
  + 'olarak görünür.';

// "{connection} · Besleyici[ yok][ · Çift yüz]"
export function scannerLine(scanner) {
  return `${scannerConnectionLabel(scanner)} · ${scanner.has_adf ? 'Besleyici' : 'Besleyici yok'}${scanner.duplex ? ' · Çift yüz' : ''}`;
}

export const ADF_STATE_LABELS = {
  ScannerAdfLoaded: 'Besleyicide kağıt var',
  ScannerAdfEmpty: 'Besleyici boş',
  ScannerAdfJam: 'Kağıt sıkıştı',
  ScannerAdfHatchOpen: 'Besleyici kapağı açık',
};

const STATE_LABELS = {
  Idle: 'Hazır',
  Processing: 'Tarıyor',
  Stopped: 'Hazır değil — panelde Gönder → WSD Tarama → Bilgisayardan seçin',
};

const SILENT_TEXT = 'Yanıt vermiyor — cihaz açık ve ağa bağlı mı?';

// Said before a scan asks for the new exam's name while the scanner card says the scanner does not answer.
export const SILENT_SCANNER_NOTE = 'Yazıcı yanıt vermiyor — cihaz açık ve ağa bağlı mı? '
  + 'Tarama başlamazsa yazdığınız ad bir sonraki deneme için saklanır.';

// The scanner card's status line: {text, loaded}. No status: the scanner did not answer.
export function scannerStatusLine(status) {
  if (!status) return { text: SILENT_TEXT, loaded: false };
  let text = Object.hasOwn(STATE_LABELS, status.state) ? STATE_LABELS[status.state] : String(status.state);
  if (status.adf_state) text += ` · ${Object.hasOwn(ADF_STATE_LABELS, status.adf_state) ? ADF_STATE_LABELS[status.adf_state] : status.adf_state}`;
  return { text, loaded: status.adf_state === 'ScannerAdfLoaded' };
}

// The first piece longer than two characters of the lower-cased name.
export function modelKey(name) {
  const pieces = String(name).toLowerCase().split(/[^a-z0-9]+/);
  return pieces.find((piece) => piece.length > 2) ?? '';
}

// USB devices plugged in that no listed driver scanner of the same model covers.
export function unusableUsbDevices(devices, scanners) {
  const covered = new Set(scanners.filter((s) => s.backend === 'wia').map((s) => modelKey(s.name)));
  return devices.filter((device) => device.kind !== 'scanner' && !covered.has(modelKey(device.name)));
}

// The list with each found scanner appended unless its id is listed already.
export function mergeScanners(list, found) {
  const merged = [...list];
  for (const scanner of found) if (!merged.some((s) => s.id === scanner.id)) merged.push(scanner);
  return merged;
}
