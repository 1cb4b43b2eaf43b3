// Benchmark (no test): the real program in its own window (WebKitGTK) on an
// X server of its own (Xvfb) with a 1366 x 768 screen. A job of 1,000 pages
// is opened from the history several times; each run reports the time from
// pressing "Aç" to the frame that shows the table's last row, as
// bench_page_table.js does in Chromium, and the time of the open_job reply
// alone on a socket of the page's, and the window's composited layers once
// the job is open. Then keys are typed into the answer-key
// editor as real key presses of the X server (XTEST), and each is timed in
// the page from its press to the next frame after the page's work on it.
//
//   node desktop/ui/tools/bench_window.js build/desktop/kavrin build/desktop/journey-sheets [RUNS]
//
// The page is driven through WebKit's own remote inspector
// (WEBKIT_INSPECTOR_HTTP_SERVER, an environment switch of WebKitGTK itself,
// on loopback): the program is started as a user starts it. The job is
// made as the other benchmarks make theirs, from one imported sheet whose
// record is copied to every page number, by the program started headless
// first on the same data folder.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { callProgram, saveQuietScanner } from '../tests/browser/harness.js';
import { fillJob, importInto } from './program_session.js';
import { historyShown, openJobReplyTime, startKeyTiming, timeToLastRow, watchLargeReplies } from './page_timing.js';

const PAGES = 1000;
const DEFAULT_RUNS = 7;
const SCREEN = '1366x768x24';
// Waits for the program, the window and the inspector; not speed requirements.
const START_TIMEOUT_MS = 30000;
const POLL_MS = 100;
// Keys typed into each of four booklets' keys, at about six a second, as
// bench_key_typing.js types them in Chromium.
const LETTERS = 'abcdeabcdeabcdeabcde';
const KEY_GAP_MS = 160;
// The X server's keyboard, driven through XTEST from Python's ctypes (no
// package beyond the X libraries the window already needs): one line per
// key name on standard input, "move X Y" moves the pointer there.
const XTEST_DRIVER = `
import ctypes, sys
x = ctypes.CDLL('libX11.so.6'); t = ctypes.CDLL('libXtst.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XStringToKeysym.restype = ctypes.c_ulong
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
x.XFlush.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
for line in sys.stdin:
    words = line.split()
    if words[0] == 'move':
        t.XTestFakeMotionEvent(d, -1, int(words[1]), int(words[2]), 0)
    else:
        code = x.XKeysymToKeycode(d, x.XStringToKeysym(words[0].encode()))
        t.XTestFakeKeyEvent(d, code, 1, 0); t.XTestFakeKeyEvent(d, code, 0, 0)
    x.XFlush(d)
    print('ok', flush=True)
`;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
const summary = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `ortanca ${percentile(sorted, 0.5).toFixed(1)} ms, %90 ${percentile(sorted, 0.9).toFixed(1)} ms, ` +
    `en kısa ${sorted[0].toFixed(1)} ms, en uzun ${sorted.at(-1).toFixed(1)} ms`;
};

async function waitFor(what, probe) {
  const deadline = Date.now() + START_TIMEOUT_MS;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined && value !== null && value !== false) return value;
    if (Date.now() > deadline) throw new Error(`${what} did not come in time`);
    await sleep(POLL_MS);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A process whose end is awaited with `ended`, stopped by `stop`.
function started(child) {
  const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    ended,
    async stop() {
      child.kill('SIGTERM');
      const killer = setTimeout(() => child.kill('SIGKILL'), START_TIMEOUT_MS);
      const end = await ended;
      clearTimeout(killer);
      return end;
    },
  };
}

// An X server of its own; resolves with its display's name.
async function startXvfb() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', SCREEN, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const server = started(child);
  const number = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdio[3] }).once('line', resolve);
    child.once('exit', () => reject(new Error('Xvfb ended before it named its display')));
  });
  return { ...server, display: `:${number.trim()}` };
}

// The job of `pages` pages in the data folder, made by the program started
// headless (which is ended again); gives its id.
async function prepareJob(executable, sheetsTool, home, dataDir, pages) {
  const child = spawn(executable, ['--headless', '--data-dir', dataDir],
    { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, HOME: home } });
  const program = started(child);
  try {
    const launch = JSON.parse(await new Promise((resolve) => createInterface({ input: child.stdout }).once('line', resolve)));
    const session = { launch, dataDir, home };
    await saveQuietScanner(session);
    const sheets = join(home, 'kagitlar');
    execFileSync(sheetsTool, [sheets]);
    const job = await importInto(session, [join(sheets, 'kagit-1.jpg')], 'Bin kağıt');
    fillJob(join(dataDir, 'taramalar', job.id), pages);
    await callProgram(session, 'open_job', { id: job.id });
    return job.id;
  } finally {
    await program.stop();
  }
}

// WebKit's remote inspector of the window's page: scripts run in the page,
// the page's target followed across reloads.
class Inspector {
  static async connect(port) {
    const listing = await waitFor('the inspector\'s page list', async () => {
      const text = await (await fetch(`http://127.0.0.1:${port}/`)).text();
      return /class="targeturl">http:\/\/127\.0\.0\.1:/.test(text) ? text : null;
    });
    const path = /ws=' \+ window\.location\.host \+ '([^']+)'/.exec(listing)[1];
    const require = createRequire(import.meta.url);
    const { ws: SocketClient } = require('playwright-core/lib/utilsBundle');
    const socket = new SocketClient(`ws://127.0.0.1:${port}${path}`, { perMessageDeflate: false, maxPayload: 1 << 28 });
    const inspector = new Inspector(socket);
    await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
    await waitFor('the page\'s target', async () => inspector.target);
    return inspector;
  }

  constructor(socket) {
    this.socket = socket;
    this.target = null;
    this.waiting = new Map();
    this.nextId = 1;
    socket.on('message', (data) => {
      const message = JSON.parse(data.toString());
      if (message.method === 'Target.targetCreated') this.target = message.params.targetInfo.targetId;
      if (message.method === 'Target.targetDestroyed' && message.params.targetId === this.target) this.target = null;
      if (message.method !== 'Target.dispatchMessageFromTarget') return;
      const inner = JSON.parse(message.params.message);
      this.waiting.get(inner.id)?.(inner);
      this.waiting.delete(inner.id);
    });
  }

  send(method, params) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, (reply) => (reply.error ? reject(new Error(JSON.stringify(reply.error))) : resolve(reply.result)));
      const message = JSON.stringify({ id, method, params });
      this.socket.send(JSON.stringify({ id, method: 'Target.sendMessageToTarget', params: { targetId: this.target, message } }));
    });
  }

  // The value of `fn(args)` run in the page, awaited when it is a promise.
  async run(fn, args) {
    const expression = `Promise.resolve((${fn})(${JSON.stringify(args ?? null)}))`;
    const evaluated = await this.send('Runtime.evaluate', { expression });
    if (evaluated.wasThrown) throw new Error(evaluated.result.description);
    const settled = await this.send('Runtime.awaitPromise', { promiseObjectId: evaluated.result.objectId, returnByValue: true });
    if (settled.wasThrown) throw new Error(settled.result.description ?? JSON.stringify(settled.result));
    return settled.result.value;
  }

  // Loads the page again and waits for its history.
  async reload() {
    const before = this.target;
    await this.send('Page.reload', {}).catch(() => {});
    await waitFor('the page after its reload', async () => {
      if (!this.target) return false;
      return (await this.run(() => Promise.resolve(document.readyState === 'complete'), null)) && this.target;
    });
    void before;
    await waitFor('the history', () => this.run(historyShown, null).then(() => true));
  }

  close() { this.socket.close(); }
}

// The processor time the program and each of its web processes have used so
// far, in milliseconds, by process: on a busy machine the wall time of an
// opening grows with the load, its processor time much less.
const TICKS_PER_MS = 100 / 1000;  // the kernel's USER_HZ, 100 on Linux
function processorTimes(programPid) {
  const times = {};
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
    const parent = Number(fields[1]);
    if (Number(entry) !== programPid && parent !== programPid) continue;
    times[name] = (times[name] ?? 0) + (Number(fields[11]) + Number(fields[12])) / TICKS_PER_MS;
  }
  return times;
}

async function measureOpening(inspector, id, runs, programPid) {
  const processor = [];
  const times = [];
  const steps = [];
  const replies = [];
  for (let run = 0; run < runs; run += 1) {
    await inspector.reload();
    const before = await inspector.run(watchLargeReplies, null);
    const used = processorTimes(programPid);
    const total = await inspector.run(timeToLastRow, { button: null, pages: PAGES });
    const usedAfter = processorTimes(programPid);
    processor.push(Object.fromEntries(Object.entries(usedAfter).map(([name, ms]) => [name, ms - (used[name] ?? 0)])));
    times.push(total);
    const [reply] = await inspector.run(() => Promise.resolve(window.largeReplies), null);
    // The click comes within a millisecond of the watch's start.
    const firstRows = await inspector.run(() => Promise.resolve(window.firstRowsShown), null);
    if (reply) {
      steps.push({ came: reply.start - before, read: reply.end - reply.start, first: before + firstRows - reply.end,
        drawn: before + total - reply.end });
    }
    const key = await inspector.run(() => Promise.resolve(window.__KAVRIN__.key), null);
    replies.push(await inspector.run(openJobReplyTime, { id, key }));
  }
  console.log(`pencere ${await inspector.run(() => Promise.resolve(`${innerWidth}x${innerHeight}`), null)}, ` +
    `${PAGES} sayfa, ${runs} açılış`);
  console.log(`  Aç → son satır çizildi: ${summary(times)} (${times.map((t) => t.toFixed(0)).join(', ')})`);
  for (const name of Object.keys(processor[0])) {
    console.log(`    işlemci zamanı, ${name}: ${summary(processor.map((p) => p[name] ?? 0))}`);
  }
  if (steps.length > 0) {
    console.log(`    Aç → yanıt geldi: ${summary(steps.map((s) => s.came))}`);
    console.log(`    yanıt okundu (JSON): ${summary(steps.map((s) => s.read))}`);
    console.log(`    okundu → ilk satırlar çizildi: ${summary(steps.map((s) => s.first))}`);
    console.log(`    okundu → son satır çizildi: ${summary(steps.map((s) => s.drawn))}`);
  }
  console.log(`  open_job yanıtı geldi: ${summary(replies.map((r) => r.came))}; okundu: ${summary(replies.map((r) => r.read))}; ` +
    `${(replies[0].length / 1e6).toFixed(1)} MB`);
  console.log(`  açık iş ekranının katmanları: ${await compositedLayers(inspector)}`);
}

// The window's composited layers as the opened job leaves them, with WebKit's
// reason for each: every layer is drawn and composed apart, and in this
// window (no GPU) each one adds to the cost of every frame.
async function compositedLayers(inspector) {
  await inspector.send('LayerTree.enable', {});
  const { root } = await inspector.send('DOM.getDocument', {});
  const { layers } = await inspector.send('LayerTree.layersForNode', { nodeId: root.nodeId });
  const reasons = new Map();
  for (const layer of layers) {
    const { compositingReasons } = await inspector.send('LayerTree.reasonsForCompositingLayer', { layerId: layer.layerId });
    const why = Object.keys(compositingReasons).sort().join('+');
    reasons.set(why, (reasons.get(why) ?? 0) + 1);
  }
  await inspector.send('LayerTree.disable', {});
  return `${layers.length} (${[...reasons].map(([why, count]) => `${why} ${count}`).join(', ')})`;
}

// Runs in the page: opens the job's results and waits for the key editor.
async function openResults() {
  const rowOf = [...document.querySelectorAll('table.jobs tr')].find((tr) => tr.textContent.includes('Bin kağıt'));
  [...rowOf.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Sonuçlar').click();
  for (const start = performance.now(); !document.querySelector('input.key-input');) {
    if (performance.now() - start > 60000) throw new Error('the key editor did not come');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function measureKeys(inspector, display) {
  await inspector.reload();
  await inspector.run(openResults, null);
  await inspector.run(startKeyTiming, null);
  const driver = spawn('python3', ['-c', XTEST_DRIVER], { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, DISPLAY: display } });
  const acks = createInterface({ input: driver.stdout });
  const send = (line) => new Promise((resolve) => { acks.once('line', resolve); driver.stdin.write(`${line}\n`); });
  try {
    // Without a window manager the keys go to the window under the pointer.
    await send('move 400 300');
    for (const booklet of ['A', 'B', 'C', 'D']) {
      await inspector.run((label) => Promise.resolve(document.querySelector(`input[aria-label="${label}"]`).focus()),
        `${booklet} kitapçığı 1. ders anahtarı`);
      for (const letter of LETTERS) {
        await send(letter);
        await sleep(KEY_GAP_MS);
      }
    }
  } finally {
    driver.stdin.end();
  }
  await sleep(1000);
  const times = await inspector.run(() => Promise.resolve(window.keyTimes.filter((t) => t.shown !== undefined)), null);
  const typed = await inspector.run(() => Promise.resolve(
    ['A', 'B', 'C', 'D'].map((b) => document.querySelector(`input[aria-label="${b} kitapçığı 1. ders anahtarı"]`).value)), null);
  console.log(`anahtar: ${times.length} tuş (kitapçıklarda: ${typed.join(' | ')})`);
  if (times.length > 0) {
    console.log(`  tuş → iş bitti: ${summary(times.map((t) => t.handled))}`);
    console.log(`  tuş → sonraki kare: ${summary(times.map((t) => t.shown))}`);
  }
}

const [executable, sheetsTool, runsText] = process.argv.slice(2);
if (!sheetsTool) {
  console.error('kullanım: node bench_window.js KAVRIN JOURNEY-SHEETS [ÇALIŞTIRMA]');
  process.exit(2);
}
const runs = Number(runsText ?? DEFAULT_RUNS);
const home = mkdtempSync(join(tmpdir(), 'kavrin-window-'));
const dataDir = join(home, 'veri');
let xvfb;
let program;
let inspector;
try {
  const id = await prepareJob(executable, sheetsTool, home, dataDir, PAGES);
  xvfb = await startXvfb();
  const port = await freePort();
  program = started(spawn(executable, ['--data-dir', dataDir], {
    stdio: ['ignore', 'ignore', 'inherit'],
    env: { ...process.env, HOME: home, DISPLAY: xvfb.display, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` },
  }));
  inspector = await Inspector.connect(port);
  console.log(`yük ortalaması ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  await measureOpening(inspector, id, runs, program.child.pid);
  await measureKeys(inspector, xvfb.display);
} finally {
  inspector?.close();
  await program?.stop();
  await xvfb?.stop();
  rmSync(home, { recursive: true, force: true });
}
