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

// `executable`: the stub program by default; the journeys give the real one,
// and `env` what its environment should hold besides.
export async function startProgram(executable = process.env.KAVRIN_STUB, { env = {} } = {}) {
  if (!executable) throw new Error('KAVRIN_STUB names the stub program');
  const home = mkdtempSync(join(tmpdir(), 'kavrin-page-'));
  const child = spawn(executable, ['--headless', '--data-dir', join(home, 'veri')], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, HOME: home, ...env },
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const lines = createInterface({ input: child.stdout });
  const first = await new Promise((resolve, reject) => {
    lines.once('line', resolve);
    child.once('exit', () => reject(new Error('the program ended before it printed its address')));
  });
  const more = [];
  lines.on('line', (line) => more.push(line));
  return {
    home,
    launch: JSON.parse(first),
    extraLines: more,
    async stop() {
      child.kill('SIGTERM');
      const end = await exited;
      rmSync(home, { recursive: true, force: true });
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
