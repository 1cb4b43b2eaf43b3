// The first start and a scan, in Chromium against the real program, inside
// the network namespace that in-private-network makes: the first-run scanner
// question cannot be dismissed, a fake eSCL scanner is added by its address
// and saved as the default, its card shows its state, and a scan into a new
// exam shows its rows as they come until it is stopped. Each step checks the
// screen and the files on disk.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, test } from 'node:test';
import { startJourney } from '../browser/harness.js';

const STEP_TIMEOUT_MS = 20000;
// The program asks eSCL scanners at port 80 of the address typed.
const SCANNER_ADDRESS = '127.0.0.1';
const SCANNER_PORT = 80;
// Enough pages that the scan is still running when it is stopped.
const SCANNER_PAGES = 40;

let scanner;
let program;
let browser;
let page;

function startScanner() {
  const child = spawn(process.env.KAVRIN_FAKE_SCANNER, [SCANNER_ADDRESS, String(SCANNER_PORT), String(SCANNER_PAGES)],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the fake scanner did not start in time')), STEP_TIMEOUT_MS * 3);
    createInterface({ input: child.stdout }).once('line', () => { clearTimeout(timer); resolve(); });
    child.once('exit', () => reject(new Error('the fake scanner ended')));
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return { ready, stop: () => { child.stdin.end(); return exited; } };
}

before(async () => {
  scanner = startScanner();
  await scanner.ready;
  ({ program, browser, page } = await startJourney({ quietScanner: false, timeout: STEP_TIMEOUT_MS }));
});

after(async () => {
  await browser?.close();
  const end = await program?.stop();
  await scanner?.stop();
  assert.deepEqual(end, { code: 0, signal: null });
});

const dialog = () => page.getByRole('dialog', { name: 'Yazıcı seçimi' });
const message = () => page.locator('.msg');

test('at the first start a scanner is added by its address and saved as the default', async () => {
  await dialog().waitFor();
  assert.equal(await dialog().locator('h2').textContent(), 'Kullanacağınız yazıcıyı seçin');
  assert.equal(await dialog().getByRole('button', { name: 'Kapat' }).count(), 0);
  assert.equal(await dialog().getByRole('button', { name: 'Vazgeç' }).count(), 0);
  await page.mouse.click(5, 400);  // on the dark layer
  assert.equal(await dialog().count(), 1, 'the first-run question stays');

  await dialog().getByText('Listede yok mu? IP adresiyle ekleyin').click();
  await dialog().getByLabel('Tarayıcının IP adresi').fill(` ${SCANNER_ADDRESS} `);
  await dialog().getByRole('button', { name: 'Ekle' }).click();
  const chosen = dialog().locator('.scanner-choice.chosen');
  await chosen.waitFor();
  assert.match(await chosen.textContent(), /Office Jet 9000.*127\.0\.0\.1 · AirScan · Besleyici · Çift yüz/);
  await dialog().getByRole('button', { name: 'Varsayılan yap ve devam et' }).click();
  await dialog().waitFor({ state: 'detached' });
  assert.match(await message().textContent(), /varsayılan yazıcı olarak kaydedildi\.$/);

  const settings = JSON.parse(readFileSync(join(program.dataDir, 'ayarlar.json'), 'utf8'));
  assert.equal(settings.default_scanner.host, SCANNER_ADDRESS);
  await page.locator('.scanner-state').filter({ hasText: 'Hazır · Besleyicide kağıt var' }).waitFor();
  assert.match(await page.locator('.scanner-card').textContent(), /Office Jet 9000/);
});

test('a scan into a new exam shows its rows as they come, and stops when asked', async () => {
  await page.getByRole('button', { name: 'Tara', exact: true }).click();
  const picker = page.getByRole('dialog', { name: 'Hangi sınav?' });
  await picker.getByLabel('Sınav adı').fill('Tarama deneme');
  await picker.getByRole('button', { name: 'Yeni sınav başlat' }).click();

  await page.locator('table.pages tbody tr').first().waitFor();
  await page.getByRole('button', { name: 'Durdur' }).click();
  await message().filter({ hasText: 'Tarama iptal edildi.' }).waitFor();
  const rows = await page.locator('table.pages tbody tr').count();
  assert.ok(rows >= 1 && rows < SCANNER_PAGES, `${rows} rows`);
  await page.getByRole('button', { name: 'Tara ve ekle' }).waitFor();

  const jobs = readdirSync(join(program.dataDir, 'taramalar'));
  assert.equal(jobs.length, 1);
  const folder = join(program.dataDir, 'taramalar', jobs[0]);
  const meta = JSON.parse(readFileSync(join(folder, 'islem.json'), 'utf8'));
  assert.equal(meta.name, 'Tarama deneme');
  assert.equal(readdirSync(folder).filter((name) => /^sayfa-\d+\.json$/.test(name)).length, rows);
});
