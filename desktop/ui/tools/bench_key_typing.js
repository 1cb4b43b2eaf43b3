// Benchmark (no test): keystrokes in the answer-key editor of jobs of 1,000
// and 10,000 pages. Reports, per key, the time from the key's press to the
// end of the page's work on it (the input handled and the screen drawn
// anew), and to the next frame after it; and, once typing pauses, how long
// the results take to follow the key.
//
//   node desktop/ui/tools/bench_key_typing.js build/desktop/kavrin build/desktop/journey-sheets [PAGES…]
//
// A job is made from one imported sheet whose record is copied to every page
// number: the page only reads records, so their images may be shared.
import { join } from 'node:path';
import { startKeyTiming } from './page_timing.js';
import { fillJob, importInto, measureJobSizes } from './program_session.js';

const DEFAULT_PAGES = [1000, 10000];
const LETTERS = 'ABCDEABCDEABCDEABCDE';
// About six keys a second, as a teacher types a key from a sheet.
const KEY_GAP_MS = 160;
// Long enough for the results to follow the key (the page's settle delay and the scoring).
const SETTLED_WAIT_MS = 60000;

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
const summary = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `ortanca ${percentile(sorted, 0.5).toFixed(1)} ms, %90 ${percentile(sorted, 0.9).toFixed(1)} ms, ` +
    `en uzun ${sorted.at(-1).toFixed(1)} ms`;
};

async function measure(session, sheets, pages) {
  const { program, page } = session;
  const job = await importInto(program, [join(sheets, 'kagit-1.jpg')], `${pages} kağıt`);
  fillJob(join(program.dataDir, 'taramalar', job.id), pages);

  await page.reload();
  await page.getByRole('button', { name: 'Sınavlar' }).click();
  const openedAt = performance.now();
  await page.locator('table.jobs tr', { hasText: `${pages} kağıt` }).getByRole('button', { name: 'Sonuçlar', exact: true }).click();
  const input = (booklet) => page.getByLabel(`${booklet} kitapçığı 1. ders anahtarı`);
  await input('A').waitFor({ timeout: SETTLED_WAIT_MS });
  const opened = performance.now() - openedAt;
  await page.evaluate(startKeyTiming);
  for (const booklet of ['A', 'B', 'C', 'D']) {
    await input(booklet).click();
    await page.keyboard.type(LETTERS, { delay: KEY_GAP_MS });
  }
  const typedAt = performance.now();
  await page.locator(`table.results[aria-rowcount="${pages + 1}"]`).waitFor({ timeout: SETTLED_WAIT_MS });
  const rescored = performance.now() - typedAt;
  const times = await page.evaluate(() => window.keyTimes.filter((t) => t.shown !== undefined));
  console.log(`${pages} sayfa: değerlendirme açıldı ${opened.toFixed(0)} ms; ${times.length} tuş`);
  console.log(`  tuş → iş bitti: ${summary(times.map((t) => t.handled))}`);
  console.log(`  tuş → sonraki kare: ${summary(times.map((t) => t.shown))}`);
  console.log(`  yazma bitti → sonuçlar anahtara göre: ${rescored.toFixed(0)} ms`);
}

await measureJobSizes('bench_key_typing.js', DEFAULT_PAGES, measure);
