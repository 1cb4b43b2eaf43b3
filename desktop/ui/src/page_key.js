// Where this page keeps the launch key. The window's bridge script gives it
// directly; a browser page is handed it once in the fragment of the boot
// address, moves it into this origin's own storage (which no other port of
// 127.0.0.1 can read, unlike a cookie) and takes it out of the address bar.

import { findKey, KEY_STORAGE, keyFromFragment } from './bridge.js';

let adoptedKey = null;

function readStored() {
  try {
    return globalThis.localStorage?.getItem(KEY_STORAGE) ?? null;
  } catch {
    return null;
  }
}

// Moves a key found in the address's fragment into storage; safe to call again.
export function adoptKey() {
  const place = globalThis.location;
  const given = keyFromFragment(place?.hash);
  if (!given) return;
  try {
    globalThis.localStorage?.setItem(KEY_STORAGE, given);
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
