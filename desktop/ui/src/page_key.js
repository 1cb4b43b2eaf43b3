// Where this page keeps the launch key. The window's bridge script gives it
// directly; a browser page is handed it once in the fragment of the boot
// address, keeps it in this tab's session storage and takes it out of the
// address bar. Never in the origin's lasting storage: the port is
// remembered across launches, and whoever listens on it while the program
// is closed would read the last launch's key there.

import { findKey, KEY_STORAGE, keyFromFragment } from './bridge.js';

let adoptedKey = null;

function readStored() {
  try {
    return globalThis.sessionStorage?.getItem(KEY_STORAGE) ?? null;
  } catch {
    return null;
  }
}

// Takes out a key that an earlier version of the page left in the lasting storage.
function forgetLastingKey() {
  try {
    globalThis.localStorage?.removeItem(KEY_STORAGE);
  } catch {
    // No storage: nothing was kept there either.
  }
}

// Moves a key found in the address's fragment into the session; safe to call again.
export function adoptKey() {
  forgetLastingKey();
  const place = globalThis.location;
  const given = keyFromFragment(place?.hash);
  if (!given) return;
  try {
    globalThis.sessionStorage?.setItem(KEY_STORAGE, given);
  } catch {
    // Storage refused (a private window): the key lives as long as this page.
  }
  adoptedKey = given;
  globalThis.history?.replaceState(null, '', place.pathname + place.search);
}

// The key of this launch, or null when the page was not opened by the program.
export function currentKey() {
  adoptKey();
  return findKey(globalThis.__KAVRIN__, adoptedKey ?? readStored());
}
