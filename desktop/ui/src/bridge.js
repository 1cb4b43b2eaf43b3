// Pure parts of the road to the program: where the invoke key comes from and
// how socket messages are told apart. Kept free of the browser so that node
// can test them.

export const KEY_COOKIE = 'kavrin-key';
export const NO_KEY_TEXT = 'Program anahtarı bulunamadı; sayfayı Kavrin programından açın.';
export const LOST_TEXT = 'Programla bağlantı kesildi.';

// The window's bridge script sets `bridge.key`; a browser page got the key
// as a cookie from its boot address.
export function findKey(bridge, cookieText) {
  if (bridge && typeof bridge.key === 'string' && bridge.key !== '') return bridge.key;
  for (const part of (cookieText || '').split(';')) {
    const at = part.indexOf('=');
    if (at < 0) continue;
    if (part.slice(0, at).trim() !== KEY_COOKIE) continue;
    try {
      const value = decodeURIComponent(part.slice(at + 1).trim());
      if (value !== '') return value;
    } catch {
      return null;
    }
  }
  return null;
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
