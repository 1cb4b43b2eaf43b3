// Starts the shell with its stub program (or the real program) headless on a
// fresh data folder, and Debian's Chromium through playwright-core on a fresh
// profile.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run',
];

// How long the program may take to print its address.
const START_TIMEOUT_MS = 20000;
// How long it may take to end after SIGTERM.
const STOP_TIMEOUT_MS = 10000;

// `executable`: the stub program by default; the journeys give the real one,
// and `env` what its environment should hold besides.
export async function startProgram(executable = process.env.KAVRIN_STUB, { env = {} } = {}) {
  if (!executable) throw new Error('KAVRIN_STUB names the stub program');
  const home = mkdtempSync(join(tmpdir(), 'kavrin-page-'));
  const dataDir = join(home, 'veri');
  const child = spawn(executable, ['--headless', '--data-dir', dataDir], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, HOME: home, ...env },
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const lines = createInterface({ input: child.stdout });
  const first = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the program printed no address in time')), START_TIMEOUT_MS);
    lines.once('line', (line) => { clearTimeout(timer); resolve(line); });
    child.once('exit', () => reject(new Error('the program ended before it printed its address')));
  });
  const more = [];
  lines.on('line', (line) => more.push(line));
  return {
    home,
    dataDir,
    launch: JSON.parse(first),
    extraLines: more,
    // Ends the program (killed when it does not end in time); `inspect`
    // looks at the data folder before it is removed.
    async stop(inspect = () => {}) {
      child.kill('SIGTERM');
      const killer = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS);
      const end = await exited;
      clearTimeout(killer);
      try {
        inspect();
      } finally {
        rmSync(home, { recursive: true, force: true });
      }
      return end;
    },
  };
}

export async function startBrowser(home) {
  const profile = mkdtempSync(join(home, 'chromium-'));
  return chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
  });
}

// The page's address with this launch's key in its fragment, as the boot
// address hands it over: a tab keeps the key in its own session, so every
// further tab of a test is opened with it.
export function keyedAddress(program) {
  return `${program.launch.address}#kavrin-key=${encodeURIComponent(program.launch.key)}`;
}

// One call to the running program, as a test makes it (POST /ipc/<cmd>).
export async function callProgram(program, cmd, args = {}) {
  const response = await fetch(`${program.launch.address}ipc/${cmd}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'Kavrin-Key': program.launch.key },
    body: JSON.stringify(args),
  });
  const reply = await response.json();
  if ('err' in reply) throw new Error(reply.err);
  return reply.ok;
}

// A scanner record that nothing answers for. With it saved as the default
// the page opens without its first-run scanner question, which journeys
// about other things do not want to answer.
export const QUIET_SCANNER = {
  id: 'journey-scanner', name: 'Deneme Tarayıcı', host: '127.0.0.1', port: 9, root: 'eSCL',
  has_adf: true, duplex: false, feeder_capacity: 50, resolutions: [200, 300], serial: '', backend: 'escl',
};

export const saveQuietScanner = (program) => callProgram(program, 'set_default_scanner', { scanner: QUIET_SCANNER });

// The start of a journey: the real program on a fresh home (`env` added to its
// environment; the quiet scanner saved as its default unless told not to),
// Chromium on that home with its first page (`timeout` the default of every
// wait, when given), opened at the program's boot address unless told not to.
export async function startJourney({ env = {}, quietScanner = true, timeout, open = true } = {}) {
  const program = await startProgram(process.env.KAVRIN_PROGRAM, { env });
  if (quietScanner) await saveQuietScanner(program);
  const browser = await startBrowser(program.home);
  if (timeout) browser.setDefaultTimeout(timeout);
  const page = browser.pages()[0] ?? (await browser.newPage());
  if (open) await page.goto(program.launch.boot);
  return { program, browser, page };
}

// Picks a file in the page's own file dialog (the program runs without a
// window). `marker` names a folder inside `folder` that only the listing of
// that folder shows; the dialog accepts into the folder it lists.
export async function chooseFileInPage(page, folder, name, { marker, save = false, timeout = 30_000 }) {
  const wait = { timeout };
  const card = page.locator('.file-dialog');
  // The first listing comes in before the folder is typed, so that it cannot
  // replace the typed folder when it arrives late.
  await card.locator('.dialog-entries li').first().waitFor(wait);
  await card.getByLabel('Klasör').fill(folder);
  await card.getByLabel('Klasör').press('Enter');
  await card.locator('.entry.dir', { hasText: marker }).waitFor(wait);
  if (save) {
    await card.locator('.dialog-name input').fill(name);
  } else {
    await card.locator('.entry.file', { hasText: name }).click(wait);
  }
  await card.locator('button.primary').click();
  await card.waitFor({ state: 'detached', ...wait });
}
