// Benchmark (no test): a job of 1,000 pages opened from the history. Reports
// the time from pressing "Aç" (the open_job call) to the last row drawn (the
// table draws the rows in view: it is scrolled to its end at every frame
// from its first rows on), and the frame times while the page table scrolls
// from top to bottom.
//
//   node desktop/ui/tools/bench_page_table.js build/desktop/kavrin build/desktop/journey-sheets
//
// The job is made from one imported sheet whose record is copied to every
// page number: the page only reads records, so their images may be shared.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { callProgram } from '../tests/browser/harness.js';
import { importInto, openProgram } from './program_session.js';

const PAGES = 1000;
// Scrolling goes on for this many frames, a fixed step each.
const SCROLL_FRAMES = 240;

const [executable, sheetsTool] = process.argv.slice(2);
if (!sheetsTool) {
  console.error('kullanım: node bench_page_table.js KAVRIN JOURNEY-SHEETS');
  process.exit(2);
}

const session = await openProgram(executable);
const { program, page } = session;
try {
  const sheets = join(program.home, 'kagitlar');
  execFileSync(sheetsTool, [sheets]);
  const job = await importInto(program, [join(sheets, 'kagit-1.jpg')], 'Bin kağıt');
  const folder = join(program.dataDir, 'taramalar', job.id);
  const record = JSON.parse(readFileSync(join(folder, 'sayfa-001.json'), 'utf8'));
  const meta = JSON.parse(readFileSync(join(folder, 'islem.json'), 'utf8'));
  const brief = Object.values(meta.pages)[0];
  for (let n = 2; n <= PAGES; n += 1) {
    writeFileSync(join(folder, `sayfa-${String(n).padStart(3, '0')}.json`), JSON.stringify({ ...record, page: n }));
    meta.pages[String(n)] = brief;
  }
  writeFileSync(join(folder, 'islem.json'), JSON.stringify(meta, null, 2));
  console.log(`${readdirSync(folder).filter((f) => f.endsWith('.json')).length - 1} sayfa kaydı yazıldı, her biri ${JSON.stringify(record).length} bayt`);

  const callStart = performance.now();
  await callProgram(program, 'open_job', { id: job.id });
  const callOnly = performance.now() - callStart;

  await page.reload();
  await page.getByRole('button', { name: 'Sınavlar' }).click();
  const open = page.locator('table.jobs').getByRole('button', { name: 'Aç', exact: true });
  await open.waitFor();
  const handle = await open.elementHandle();
  const opened = await page.evaluate(async ({ button, pages }) => {
    const start = performance.now();
    button.click();
    const last = `table.pages tbody tr[aria-rowindex="${pages + 1}"]`;
    for (;;) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      if (document.querySelector(last)) break;
      // As a user drags the scroll bar to its end: the table's height is
      // known only once its first rows are measured.
      const box = document.querySelector('.table-wrap');
      if (box && document.querySelector('table.pages tbody tr[data-key]')) box.scrollTop = box.scrollHeight;
      if (performance.now() - start > 60000) throw new Error('the rows did not come');
    }
    // The frame after the last row was put in place is the one that shows it.
    await new Promise((resolve) => requestAnimationFrame(resolve));
    return performance.now() - start;
  }, { button: handle, pages: PAGES });

  const frames = await page.evaluate(async (count) => {
    const box = document.querySelector('.table-wrap');
    box.scrollTop = 0;
    const step = (box.scrollHeight - box.clientHeight) / count;
    const times = [];
    let last = await new Promise((resolve) => requestAnimationFrame(resolve));
    for (let i = 1; i <= count; i += 1) {
      box.scrollTop = step * i;
      const now = await new Promise((resolve) => requestAnimationFrame(resolve));
      times.push(now - last);
      last = now;
    }
    return times;
  }, SCROLL_FRAMES);
  frames.sort((a, b) => a - b);
  const median = frames[Math.floor(frames.length / 2)];
  const worst = frames[frames.length - 1];
  console.log(`open_job → son satır çizildi: ${opened.toFixed(0)} ms (${PAGES} satır; open_job yanıtı tek başına ${callOnly.toFixed(0)} ms)`);
  console.log(`kaydırma: ${frames.length} kare, ortanca ${median.toFixed(1)} ms, en uzun ${worst.toFixed(1)} ms, ` +
    `50 ms üstü ${frames.filter((t) => t > 50).length} kare`);
} finally {
  await session.close();
}
