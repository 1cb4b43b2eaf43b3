// The address under which the page shows an image file of the data folder.
// The server serves it only with its capability (an HMAC of the launch key
// over the path), which only a page holding the key can make; the key itself
// never goes into an address.

import { currentKey } from './page_key.js';
import { hmacSha256Hex } from './sha256.js';

export const CAPABILITY_NAME = 'cap';

// The address of the image at absolute `path` under `key`.
export function assetAddress(key, path) {
  return `/asset/${encodeURIComponent(path)}?${CAPABILITY_NAME}=${hmacSha256Hex(key, path)}`;
}

// The address of the image at absolute `path` for this page; '' without a key.
export function imageAddress(path) {
  const key = currentKey();
  return key ? assetAddress(key, path) : '';
}
