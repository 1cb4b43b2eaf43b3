// Outside text (scanner and file names, error texts, student names) reaches
// the screen only as text nodes: no source of the page may insert markup.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { pageSources } from './page_sources.js';

const BANNED = ['innerHTML', 'outerHTML', 'insertAdjacentHTML', 'document.write', 'dangerouslySetInnerHTML'];

test('no page source inserts markup', () => {
  const found = [];
  for (const path of pageSources()) {
    const text = readFileSync(path, 'utf8');
    for (const word of BANNED) if (text.includes(word)) found.push(`${path}: ${word}`);
  }
  assert.deepEqual(found, []);
});
