// A local scanner through the page, in Chromium against the real program,
// inside the network namespace that in-private-network makes: the program's
// SANE reads the test folder whose dll.conf names only SANE's virtual test
// device. At the first start the scanner dialog lists the local devices, the
// first is saved as the default, and a scan into a new exam stores the ten
// pages of its feeder. Each step checks the screen and the files on disk.
// A second program whose SANE hangs while it starts shows at its first start
// why no local scanner is listed and still lets the user on.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startJourney } from '../browser/harness.js';
import { assertAccessible } from '../browser/accessibility.js';

const STEP_TIMEOUT_MS = 20000;
// SANE's test device feeds ten pages, then reports its feeder empty.
const FEEDER_PAGES = 10;

let program;
let browser;
let page;

before(async () => {
  ({ program, browser, page } = await startJourney({
    env: { SANE_CONFIG_DIR: process.env.KAVRIN_SANE_CONFIG }, quietScanner: false, timeout: STEP_TIMEOUT_MS,
  }));
});

after(async () => {
  await browser?.close();
  const end = await program?.stop();
  assert.deepEqual(end, { code: 0, signal: null });
});

const dialog = () => page.getByRole('dialog', { name: 'Yazıcı seçimi' });
const rows = () => page.locator('table.pages tbody tr');

test('at the first start the local scanners are listed and the first is saved as the default', async () => {
  await dialog().waitFor();
  const chosen = dialog().locator('.scanner-choice.chosen');
  await chosen.waitFor();
  assert.match(await chosen.textContent(), /Noname frontend-tester/);
  assert.equal(await dialog().locator('.scanner-choice').filter({ hasText: 'Noname frontend-tester' }).count(), 2);
  await dialog().getByRole('button', { name: 'Varsayılan yap ve devam et' }).click();
  await dialog().waitFor({ state: 'detached' });

  const settings = JSON.parse(readFileSync(join(program.dataDir, 'ayarlar.json'), 'utf8'));
  assert.equal(settings.default_scanner.id, 'wia:test:0');
  assert.deepEqual(settings.known_hosts, [], 'a local scanner is no network host');
});

test('a scan into a new exam stores every page of the feeder', async () => {
  await page.getByLabel('Çözünürlük').selectOption('200');
  await page.getByRole('button', { name: 'Tara', exact: true }).click();
  const picker = page.getByRole('dialog', { name: 'Hangi sınav?' });
  await picker.getByLabel('Sınav adı').fill('Yerel tarama');
  await picker.getByRole('button', { name: 'Yeni sınav başlat' }).click();

  await rows().nth(FEEDER_PAGES - 1).waitFor();
  await page.getByRole('button', { name: 'Tara ve ekle' }).waitFor();
  assert.equal(await rows().count(), FEEDER_PAGES);

  const jobs = readdirSync(join(program.dataDir, 'taramalar'));
  assert.equal(jobs.length, 1);
  const folder = join(program.dataDir, 'taramalar', jobs[0]);
  const meta = JSON.parse(readFileSync(join(folder, 'islem.json'), 'utf8'));
  assert.equal(meta.name, 'Yerel tarama');
  assert.equal(meta.runs.length, 1);
  assert.equal(meta.runs[0].pages, FEEDER_PAGES);
  const names = readdirSync(folder);
  assert.equal(names.filter((name) => /^sayfa-\d+\.json$/.test(name)).length, FEEDER_PAGES);
  assert.equal(names.filter((name) => /^sayfa-\d+\.jpg$/.test(name)).length, FEEDER_PAGES);
});

// The program's limit for a listing of the local scanners is 15 s; the
// dialog lists twice (the quick search, then the sweep) before it tells.
const HUNG_LISTING_TIMEOUT_MS = 90000;

test('a local layer that hangs is told at the first start, and the user goes on without a scanner', async () => {
  // SANE's test backend reads its test.conf when SANE starts: a named pipe
  // that nothing writes holds it there for ever.
  const config = mkdtempSync(join(tmpdir(), 'kavrin-sane-'));
  cpSync(process.env.KAVRIN_SANE_CONFIG, config, { recursive: true });
  rmSync(join(config, 'test.conf'));
  execFileSync('mkfifo', [join(config, 'test.conf')]);
  const hung = await startJourney({ env: { SANE_CONFIG_DIR: config }, quietScanner: false, timeout: STEP_TIMEOUT_MS });
  try {
    const hungDialog = hung.page.getByRole('dialog', { name: 'Yazıcı seçimi' });
    const told = hungDialog.locator('.msg-box.error');
    await told.waitFor({ timeout: HUNG_LISTING_TIMEOUT_MS });
    assert.equal(await told.textContent(),
      'Yerel tarayıcılar listelenemedi: tarayıcı yardımcısı 15 saniyede yanıt vermedi.');
    await assertAccessible(hung.page, 'the scanner dialog telling a hung local layer');
    await hungDialog.getByRole('button', { name: 'Tarayıcı olmadan devam et' }).click();
    await hungDialog.waitFor({ state: 'detached' });
  } finally {
    await hung.browser.close();
    const end = await hung.program.stop();
    rmSync(config, { recursive: true, force: true });
    assert.deepEqual(end, { code: 0, signal: null });
  }
});
