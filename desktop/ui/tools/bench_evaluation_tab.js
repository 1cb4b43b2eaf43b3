// Benchmark (no test): the evaluation tab of jobs of 1,000 and 10,000 pages
// with a stored key. Reports, with the job open on its sheets, the time from
// pressing "Değerlendirme" to the frame that shows the key editor and to the
// one that shows the results; then, for one key letter changed (its save and
// the scoring that follows), the longest tasks of the page's main thread,
// each as wall time / thread CPU time from Chromium's trace: on a busy
// machine the wall time of a task grows with the machine's load, its CPU
// time does not.
//
//   node desktop/ui/tools/bench_evaluation_tab.js build/desktop/kavrin build/desktop/journey-sheets [PAGES…]
//
// A job is made from one imported sheet whose record is copied to every
// page number: the page only reads records, so their images may be shared.
import { join } from 'node:path';
import { callProgram } from '../tests/browser/harness.js';
import { fillJob, importInto, measureJobSizes } from './program_session.js';

const DEFAULT_PAGES = [1000, 10000];
const WAIT_MS = 120000;
// Long enough for the key's save and the scoring after a change.
const AFTER_CHANGE_MS = 5000;
const TASKS_SHOWN = 5;
const KEY_TEXT = 'ABCDEABCDEABCDEABCDE';

// Runs in the page: presses the tab and notes the frames that show the editor and the results.
async function tabTiming(pages) {
  const start = performance.now();
  const marks = {};
  [...document.querySelectorAll('[role=tab]')].find((b) => b.textContent.trim() === 'Değerlendirme').click();
  for (;;) {
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const now = performance.now() - start;
    if (marks.editor === undefined && document.querySelector('.key-editor')) marks.editor = now;
    if (document.querySelector(`table.results[aria-rowcount="${pages + 1}"] tbody tr[data-key]`)) {
      marks.results = now;
      return marks;
    }
    if (now > 120000) throw new Error('the results did not come');
  }
}

// Runs in the page: one letter of a key changed, as typed.
function changeOneLetter() {
  const input = document.querySelector('input[aria-label="A kitapçığı 1. ders anahtarı"]');
  input.focus();
  input.value = `${input.value.slice(0, -1)}B`;
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

async function mainThreadTasks(page, during) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', (message) => events.push(...message.value));
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', { traceConfig: { includedCategories: ['toplevel'] }, transferMode: 'ReportEvents' });
  await during();
  await cdp.send('Tracing.end');
  await complete;
  const threads = new Map();
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') threads.set(`${e.pid}:${e.tid}`, e.args.name);
  return events.filter((e) => e.ph === 'X' && /RunTask/.test(e.name) && threads.get(`${e.pid}:${e.tid}`) === 'CrRendererMain')
    .map((e) => ({ wall: e.dur / 1000, cpu: (e.tdur ?? 0) / 1000 }));
}

async function measure(session, sheets, pages) {
  const { program, page } = session;
  const job = await importInto(program, [join(sheets, 'kagit-1.jpg')], `${pages} kağıt`);
  fillJob(join(program.dataDir, 'taramalar', job.id), pages);
  const texts = { ders1: KEY_TEXT };
  await callProgram(program, 'save_key', {
    id: job.id,
    key: { penalty: 4, scale: 100, keySheets: [], summary: null, forms: { 'kavrin-40': { A: texts, B: texts, C: texts, D: texts } } },
  });

  await page.reload();
  await page.getByRole('button', { name: 'Sınavlar' }).click();
  await page.locator('table.jobs tr', { hasText: `${pages} kağıt` }).getByRole('button', { name: 'Aç', exact: true }).click();
  await page.locator('table.pages tbody tr[data-key]').first().waitFor({ timeout: WAIT_MS });
  const marks = await page.evaluate(tabTiming, pages);
  console.log(`${pages} sayfa: değerlendirme sekmesi: anahtar ${marks.editor.toFixed(0)} ms, sonuçlar ${marks.results.toFixed(0)} ms`);

  await page.getByRole('button', { name: 'Düzenle' }).click();
  await page.getByLabel('A kitapçığı 1. ders anahtarı').waitFor({ timeout: WAIT_MS });
  await page.waitForTimeout(AFTER_CHANGE_MS);
  const tasks = await mainThreadTasks(page, async () => {
    await page.evaluate(changeOneLetter);
    await page.waitForTimeout(AFTER_CHANGE_MS);
  });
  const show = (list) => list.slice(0, TASKS_SHOWN).map((t) => `${t.wall.toFixed(0)}/${t.cpu.toFixed(0)}`).join(', ');
  console.log(`  bir harf değişince en uzun görevler (duvar/CPU ms): ${show([...tasks].sort((a, b) => b.wall - a.wall))}`);
  console.log(`  en çok CPU alanlar (duvar/CPU ms): ${show([...tasks].sort((a, b) => b.cpu - a.cpu))}`);
}

await measureJobSizes('bench_evaluation_tab.js', DEFAULT_PAGES, measure);
