// Benchmark (no test): a job of 1,000 pages opened from the history. Reports
// the time from pressing "Aç" (the open_job call) to the last row drawn (the
// table draws the rows in view: it is scrolled to its end at every frame
// from its first rows on), and the frame times while the page table scrolls
// from top to bottom.
//
//   node desktop/ui/tools/bench_page_table.js build/desktop/kavrin build/desktop/journey-sheets
//
// Playwright's browser records every socket message for its own use (a copy
// of each reply, handed on through the browser to the driver), which the
// program's window never does: for a reply of megabytes that copy costs about
// as much as the rest. The opening is therefore measured twice: under
// Playwright, and in a Chromium driven only through its debugging socket with
// nothing but scripts run in the page.
//
// The job is made from one imported sheet whose record is copied to every
// page number: the page only reads records, so their images may be shared.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { KEY_FRAGMENT } from '../src/bridge.js';
import { CHROMIUM, callProgram } from '../tests/browser/harness.js';
import { fillJob, importInto, openProgram } from './program_session.js';
import { historyShown, timeToLastRow, watchLargeReplies } from './page_timing.js';

const PAGES = 1000;
// Scrolling goes on for this many frames, a fixed step each.
const SCROLL_FRAMES = 240;

// The window's size, as program_session.js gives Playwright's page.
const VIEW = { width: 1400, height: 860 };
// How long Chromium may take to open its debugging socket.
const DEBUGGER_TIMEOUT_MS = 20000;

// The program's page in a Chromium of its own, driven through the debugging
// socket alone (no recording of the page's traffic): the time from "Aç" to
// the last row drawn. The page is opened at its own address with the key in
// the fragment, as the boot address (good for one page only) sends it there.
async function openWithoutRecording({ launch, home }, pages) {
  const address = `${launch.address}#${KEY_FRAGMENT}=${encodeURIComponent(launch.key)}`;
  const require = createRequire(import.meta.url);
  const { ws: SocketClient } = require('playwright-core/lib/utilsBundle');
  // In the program's home, which goes with the program: the browser's
  // helpers may still write to it for a moment after it ended.
  const profile = mkdtempSync(join(home, 'chromium-debug-'));
  const browser = spawn(CHROMIUM, ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--remote-debugging-port=0',
    `--window-size=${VIEW.width},${VIEW.height}`, `--user-data-dir=${profile}`, address], { stdio: 'ignore' });
  const closed = new Promise((resolve) => browser.once('exit', resolve));
  try {
    const portFile = join(profile, 'DevToolsActivePort');
    const deadline = Date.now() + DEBUGGER_TIMEOUT_MS;
    while (!existsSync(portFile) || readFileSync(portFile, 'utf8').split('\n')[0] === '') {
      if (Date.now() > deadline) throw new Error('Chromium opened no debugging socket');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const port = readFileSync(portFile, 'utf8').split('\n')[0];
    let target;
    while (!(target = (await (await fetch(`http://127.0.0.1:${port}/json`)).json()).find((t) => t.type === 'page' && t.url.startsWith(launch.address)))) {
      if (Date.now() > deadline) throw new Error('Chromium opened no page');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const socket = new SocketClient(target.webSocketDebuggerUrl, { perMessageDeflate: false, maxPayload: 1 << 26 });
    await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
    const waiting = new Map();
    socket.on('message', (data) => {
      const message = JSON.parse(data.toString());
      waiting.get(message.id)?.(message);
      waiting.delete(message.id);
    });
    let nextId = 1;
    const run = (fn, args) => new Promise((resolve, reject) => {
      const id = nextId++;
      waiting.set(id, (message) => {
        const thrown = message.error ?? message.result?.exceptionDetails;
        if (thrown) reject(new Error(JSON.stringify(thrown)));
        else resolve(message.result.result.value);
      });
      socket.send(JSON.stringify({ id, method: 'Runtime.evaluate', params: {
        expression: `(${fn})(${JSON.stringify(args)})`, awaitPromise: true, returnByValue: true } }));
    });
    // A script sent while the page still loads ends with the document it ran in.
    for (;;) {
      try {
        await run(historyShown, null);
        break;
      } catch (error) {
        if (Date.now() > deadline || !String(error).includes('context was destroyed')) throw error;
      }
    }
    const before = await run(watchLargeReplies, null);
    const time = await run(timeToLastRow, { button: null, pages });
    const [reply] = await run(() => Promise.resolve(window.largeReplies), null);
    if (reply) {
      console.log(`  Aç → yanıt geldi ${(reply.start - before).toFixed(0)} ms, okundu ${(reply.end - reply.start).toFixed(0)} ms, ` +
        `okundu → son satır çizildi ${(before + time - reply.end).toFixed(0)} ms`);
    }
    socket.close();
    return time;
  } finally {
    browser.kill();
    await closed;
  }
}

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
  fillJob(folder, PAGES);
  const record = JSON.parse(readFileSync(join(folder, 'sayfa-001.json'), 'utf8'));
  console.log(`${readdirSync(folder).filter((f) => f.endsWith('.json')).length - 1} sayfa kaydı yazıldı, her biri ${JSON.stringify(record).length} bayt`);

  const callStart = performance.now();
  await callProgram(program, 'open_job', { id: job.id });
  const callOnly = performance.now() - callStart;

  await page.reload();
  await page.getByRole('button', { name: 'Sınavlar' }).click();
  const open = page.locator('table.jobs').getByRole('button', { name: 'Aç', exact: true });
  await open.waitFor();
  const handle = await open.elementHandle();
  const opened = await page.evaluate(timeToLastRow, { button: handle, pages: PAGES });
  const openedUnrecorded = await openWithoutRecording(program, PAGES);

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
  console.log(`open_job → son satır çizildi, iletiler kaydedilmeden: ${openedUnrecorded.toFixed(0)} ms`);
  console.log(`kaydırma: ${frames.length} kare, ortanca ${median.toFixed(1)} ms, en uzun ${worst.toFixed(1)} ms, ` +
    `50 ms üstü ${frames.filter((t) => t > 50).length} kare`);
} finally {
  await session.close();
}
