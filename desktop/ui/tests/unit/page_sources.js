// The page's own source files, for tests that read them as text.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';

export const SOURCES = new URL('../../src/', import.meta.url).pathname;

// Every .js, .mjs and .html file below `folder`; the folders named in `skip` are passed over.
export function pageSources(folder = SOURCES, skip = []) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return skip.includes(entry.name) ? [] : pageSources(path, skip);
    return /\.(js|mjs|html)$/.test(entry.name) ? [path] : [];
  });
}
