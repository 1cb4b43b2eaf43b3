// What the page's tools share (they are no tests): the real program on a
// fresh data folder with a quiet default scanner, Chromium on the page, and
// an import of sheet files waited for until its run is recorded.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { callProgram, saveQuietScanner, startBrowser, startProgram } from '../tests/browser/harness.js';

// An import of a few sheets ends well within this.
const IMPORT_TIMEOUT_MS = 120000;
const POLL_MS = 200;

export async function openProgram(executable) {
  const program = await startProgram(executable);
  await saveQuietScanner(program);
  const browser = await startBrowser(program.home);
  const page = browser.pages()[0] ?? (await browser.newPage());
  await page.setViewportSize({ width: 1400, height: 860 });
  await page.goto(program.launch.boot);
  return { program, browser, page, close: async () => { await browser.close(); await program.stop(); } };
}

// Imports `paths` into a new job named `name`; resolves with its JobSummary once its run is recorded.
export async function importInto(program, paths, name) {
  const started = await callProgram(program, 'import_images', { paths, form: null, append: null, name });
  const deadline = Date.now() + IMPORT_TIMEOUT_MS;
  while (Date.now() < deadline) {
    const job = (await callProgram(program, 'list_jobs')).find((j) => j.id === started.id);
    if (job && job.runs >= 1) return job;
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
  throw new Error('the import did not end in time');
}

// Makes the job in `folder` one of `pages` pages: its first page's record is
// copied to every page number (the page only reads records, so the copies
// may share one image) and entered in its page map.
export function fillJob(folder, pages) {
  const record = JSON.parse(readFileSync(join(folder, 'sayfa-001.json'), 'utf8'));
  const meta = JSON.parse(readFileSync(join(folder, 'islem.json'), 'utf8'));
  const brief = Object.values(meta.pages)[0];
  for (let n = 2; n <= pages; n += 1) {
    writeFileSync(join(folder, `sayfa-${String(n).padStart(3, '0')}.json`), JSON.stringify({ ...record, page: n }));
    meta.pages[String(n)] = brief;
  }
  writeFileSync(join(folder, 'islem.json'), JSON.stringify(meta, null, 2));
}

// A benchmark's command line `KAVRIN JOURNEY-SHEETS [PAGES…]`: the program
// and Chromium at 1366 x 768, the sheets made, and `measure(session, sheets,
// pages)` run for each job size given (or `defaultPages`).
export async function measureJobSizes(tool, defaultPages, measure) {
  const [executable, sheetsTool, ...counts] = process.argv.slice(2);
  if (!sheetsTool) {
    console.error(`kullanım: node ${tool} KAVRIN JOURNEY-SHEETS [SAYFA…]`);
    process.exit(2);
  }
  const session = await openProgram(executable);
  try {
    await session.page.setViewportSize({ width: 1366, height: 768 });
    const sheets = join(session.program.home, 'kagitlar');
    execFileSync(sheetsTool, [sheets]);
    for (const pages of counts.length > 0 ? counts.map(Number) : defaultPages) await measure(session, sheets, pages);
  } finally {
    await session.close();
  }
}
