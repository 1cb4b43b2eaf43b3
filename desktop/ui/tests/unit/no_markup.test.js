// Outside text (scanner and file names, error texts, student names) reaches
// the screen only as text nodes: no source of the page may insert markup.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

const SOURCES = new URL('../../src/', import.meta.url).pathname;
const BANNED = ['innerHTML', 'outerHTML', 'insertAdjacentHTML', 'document.write', 'dangerouslySetInnerHTML'];

function sources(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.(js|mjs|html)$/.test(entry.name) ? [path] : [];
  });
}

test('no page source inserts markup', () => {
  const found = [];
  for (const path of sources(SOURCES)) {
    const text = readFileSync(path, 'utf8');
    for (const word of BANNED) if (text.includes(word)) found.push(`${path}: ${word}`);
  }
  assert.deepEqual(found, []);
});
