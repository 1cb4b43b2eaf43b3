// Pure parts of the road to the program: where the invoke key comes from and
// how socket messages are told apart. Kept free of the browser so that node
// can test them.

// The boot address hands a browser page the key once, in the fragment of
// the address it sends the browser to; the page keeps it in its own storage,
// which (unlike a cookie) no other port of 127.0.0.1 can read.
export const KEY_FRAGMENT = 'kavrin-key';
export const KEY_STORAGE = 'kavrin-key';
export const NO_KEY_TEXT = 'Program anahtarı bulunamadı; sayfayı Kavrin programından açın.';
export const LOST_TEXT = 'Programla bağlantı kesildi.';
// The program refused the page's key (a tab of an earlier run) or is not running.
export const REFUSED_TEXT = 'Program bu sayfaya yanıt vermiyor: sayfa programın önceki bir açılışından kalmış ya da program kapalı. Sayfayı Kavrin programından yeniden açın.';

// The key in a fragment such as "#kavrin-key=…", or null.
export function keyFromFragment(hash) {
  const text = (hash || '').replace(/^#/, '');
  for (const part of text.split('&')) {
    const at = part.indexOf('=');
    if (at < 0 || part.slice(0, at) !== KEY_FRAGMENT) continue;
    try {
      const value = decodeURIComponent(part.slice(at + 1));
      return value === '' ? null : value;
    } catch {
      return null;
    }
  }
  return null;
}

// The window's bridge script sets `bridge.key`; a browser page kept the key
// from its boot address.
export function findKey(bridge, stored) {
  if (bridge && typeof bridge.key === 'string' && bridge.key !== '') return bridge.key;
  return typeof stored === 'string' && stored !== '' ? stored : null;
}

export function socketAddress(host, key) {
  return `ws://${host}/ipc?key=${encodeURIComponent(key)}`;
}

// {kind: 'event', event, payload} | {kind: 'reply', id, ok, value | error} | null
export function readMessage(text) {
  let message;
  try {
    message = JSON.parse(text);
  } catch {
    return null;
  }
  if (message === null || typeof message !== 'object') return null;
  if (typeof message.event === 'string') return { kind: 'event', event: message.event, payload: message.payload ?? null };
  if (!('id' in message)) return null;
  if ('err' in message) return { kind: 'reply', id: message.id, ok: false, error: String(message.err) };
  if ('ok' in message) return { kind: 'reply', id: message.id, ok: true, value: message.ok };
  return null;
}
