// The update journey: the real program of a test build against the fake
// vendor service, in a network namespace of its own (see in-private-network).
// Five seconds after start the page finds the fake's newer release and shows
// the update bar; "Güncelle ve yeniden başlat" downloads the signed stub
// installer, which records its arguments and starts the program again.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startJourney } from '../browser/harness.js';
import { PROGRAM_ENV, startVendor } from '../browser/fake_vendor.js';

// The page asks for updates this long after start (ms).
const CHECK_DELAY_MS = 5000;
const WAIT_LIMIT_MS = 30_000;

const work = mkdtempSync(join(tmpdir(), 'kavrin-update-'));
const marker = join(work, 'kurulum-izi');
const pidFile = join(work, 'kurulum.pid');
const installer = join(work, 'kurulum.sh');
// Waits (at most 10 s) for the program that started it to end, then starts it again.
writeFileSync(installer, `#!/bin/sh
echo $$ > '${pidFile}'
printf '%s\\n' "$@" > '${marker}.yazılıyor' && mv '${marker}.yazılıyor' '${marker}'
tries=0
while kill -0 $PPID 2>/dev/null && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
shift 3
exec "$@"
`);
chmodSync(installer, 0o755);

let vendor;
let program;
let browser;
let page;

before(async () => {
  vendor = startVendor(['--update', '1.0.0', '--update-package', installer,
    '--update-key', join(process.env.KAVRIN_TEST_VENDOR_DIR, 'update-key.secret')]);
  await vendor.ready;
  ({ program, browser, page } = await startJourney({ env: PROGRAM_ENV, open: false }));
});

after(async () => {
  await browser?.close();
  if (existsSync(pidFile)) {
    try { process.kill(Number(readFileSync(pidFile, 'utf8')), 'SIGKILL'); } catch { /* already gone */ }
  }
  const end = await program?.stop();
  await vendor?.stop();
  rmSync(work, { recursive: true, force: true });
  assert.deepEqual(end, { code: 0, signal: null }, 'the program ends by itself once its installer started');
});

async function waitFor(condition, what) {
  const deadline = Date.now() + WAIT_LIMIT_MS;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`no ${what} in time`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test('the update bar offers the newer release and the update starts the program again', async () => {
  const started = Date.now();
  await page.goto(program.launch.boot);
  const bar = page.locator('.update-bar');
  await bar.waitFor({ timeout: WAIT_LIMIT_MS });
  assert.ok(Date.now() - started >= CHECK_DELAY_MS - 100, 'the check waits five seconds after start');
  assert.equal((await bar.locator('span').textContent()).trim(), 'Kavrin 1.0.0 hazır. Hata düzeltmeleri.');
  assert.equal(await bar.locator('b').textContent(), '1.0.0');

  const linesBefore = program.extraLines.length;
  await bar.getByRole('button', { name: 'Güncelle ve yeniden başlat' }).click();
  await waitFor(() => existsSync(marker), 'installer');
  assert.equal(readFileSync(marker, 'utf8'),
    ['--passive', '--update', '--', realpathSync(process.env.KAVRIN_PROGRAM), '--headless', '--data-dir',
      program.dataDir, ''].join('\n'));

  // The program started again prints its address like the first one did.
  await waitFor(() => program.extraLines.slice(linesBefore).some((line) => line.includes('"boot"')), 'restart');
  const folders = readdirSync(program.dataDir).filter((name) => name.startsWith('guncelleme-'));
  assert.equal(folders.length, 1);
});
