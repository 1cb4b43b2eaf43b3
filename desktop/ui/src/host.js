// The page's road to the program. `call(cmd, args)` sends one command with
// its named arguments and gives a promise of the reply (rejected with the
// command's error text); `listen(event, fn)` calls `fn(payload)` for every
// event of that name and returns the function that ends the subscription.
// Everything travels on one socket, opened at the first use; calls leave in
// the order they were made.

import { LOST_TEXT, NO_KEY_TEXT, REFUSED_TEXT, readMessage, socketAddress } from './bridge.js';
import { adoptKey, currentKey } from './page_key.js';
import { COMMAND } from './program_names.js';

let connection = null;
const listeners = new Map();

// A socket that was open and closed (the program closes one whose page had
// stopped reading, or the connection broke) is opened again after this long
// while the page listens for events, so that events reach it again. One that
// never opened (the program refused the key, or is gone) is not retried.
const RECONNECT_DELAY_MS = 1000;

// Taken at once, so that the key leaves the address bar before anything else runs.
adoptKey();

function connect() {
  if (connection) return connection;
  const key = currentKey();
  if (!key) throw NO_KEY_TEXT;
  const socket = new WebSocket(socketAddress(location.host, key));
  const current = { socket, pending: new Map(), nextId: 1 };
  current.opened = new Promise((resolve, reject) => {
    socket.addEventListener('open', () => resolve(), { once: true });
    socket.addEventListener('close', () => reject(REFUSED_TEXT), { once: true });
  });
  current.opened.catch(() => {});
  socket.addEventListener('message', (event) => {
    const message = readMessage(event.data);
    if (!message) return;
    if (message.kind === 'event') {
      for (const fn of [...(listeners.get(message.event) || [])]) {
        try {
          fn(message.payload);
        } catch (error) {
          console.error(error);
        }
      }
      return;
    }
    const waiting = current.pending.get(message.id);
    if (!waiting) return;
    current.pending.delete(message.id);
    if (message.ok) waiting.resolve(message.value);
    else waiting.reject(message.error);
  });
  let wasOpen = false;
  socket.addEventListener('open', () => { wasOpen = true; }, { once: true });
  socket.addEventListener('close', () => {
    if (connection === current) connection = null;
    for (const waiting of current.pending.values()) waiting.reject(LOST_TEXT);
    current.pending.clear();
    if (wasOpen && [...listeners.values()].some((set) => set.size > 0)) setTimeout(connectQuietly, RECONNECT_DELAY_MS);
  });
  connection = current;
  return current;
}

function connectQuietly() {
  try {
    connect();
  } catch {
    // Without a key no event can come; calls report why.
  }
}

export function call(cmd, args = {}) {
  return new Promise((resolve, reject) => {
    let current;
    try {
      current = connect();
    } catch (error) {
      reject(error);
      return;
    }
    const id = current.nextId++;
    current.pending.set(id, { resolve, reject });
    current.opened.then(
      () => current.socket.send(JSON.stringify({ id, cmd, args })),
      (error) => {
        current.pending.delete(id);
        reject(error);
      },
    );
  });
}

export function listen(event, fn) {
  if (!listeners.has(event)) listeners.set(event, new Set());
  listeners.get(event).add(fn);
  connectQuietly();
  return () => listeners.get(event)?.delete(fn);
}

// The shell's dialogs: native in the window, drawn by the page in a browser.
export const dialog = {
  // {title, multiple, directory, filters: [{name, extensions}], defaultPath} → null | path | [paths]
  open: (options = {}) => call(COMMAND.dialogOpen, options),
  // {title, defaultPath, filters} → null | path
  save: (options = {}) => call(COMMAND.dialogSave, options),
  // buttons: 'ok' | 'ok_cancel' | 'yes_no' | {yes, no} → true when the first button was pressed
  message: (message, options = {}) => call(COMMAND.dialogMessage, { ...options, message }),
  // destructive: `yes` deletes something; its button looks so and the other one keeps the focus.
  ask: (message, { title, kind, yes, no, destructive = false } = {}) =>
    call(COMMAND.dialogMessage, { message, title, kind, buttons: yes ? { yes, no } : 'yes_no', destructive }),
};

export const opener = {
  openUrl: (url) => call(COMMAND.openerOpenUrl, { url }),
};
