// The account journey: the real program of a test build against the fake
// vendor service, in a network namespace of its own (see in-private-network).
// A teacher signs in after a wrong password, sees the chip, signs out; with
// the service gone, the sign-in offers the connection test and its report.
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startJourney } from '../browser/harness.js';
import { PROGRAM_ENV, startVendor } from '../browser/fake_vendor.js';

const EMAIL = 'ogretmen@okul.test';
const PASSWORD = 'Parola-1';
const PORT = process.env.KAVRIN_TEST_VENDOR_PORT;
const VENDOR_ARGS = ['--account', `${EMAIL}:${PASSWORD}`];

let vendor;
let program;
let browser;
let page;

before(async () => {
  vendor = startVendor(VENDOR_ARGS);
  await vendor.ready;
  ({ program, browser, page } = await startJourney({ env: PROGRAM_ENV }));
  await browser.grantPermissions(['clipboard-read', 'clipboard-write']);
});

after(async () => {
  await browser?.close();
  const end = await program?.stop();
  await vendor?.stop();
  assert.deepEqual(end, { code: 0, signal: null });
});

const chip = () => page.locator('.account-chip');
const topButton = (name) => page.locator('.account-area').getByRole('button', { name, exact: true });
const dialog = () => page.getByRole('dialog', { name: 'Hesabınızla giriş yapın' });

async function signIn(email, password) {
  await topButton('Giriş yap').click();
  await dialog().getByLabel('E-posta').fill(email);
  await dialog().getByLabel('Şifre').fill(password);
  await dialog().getByRole('button', { name: 'Giriş yap' }).click();
}

test('a teacher signs in after a wrong password and signs out again', async () => {
  await chip().waitFor();
  assert.equal(await chip().textContent(), 'Misafir');
  assert.match(await chip().getAttribute('title'), /^Çevrimdışı — program internetsiz çalışmaya devam eder\nSon eşitleme: hiç\n/);

  await signIn(EMAIL, 'yanlış');
  await dialog().locator('.login-error').waitFor();
  assert.equal(await dialog().locator('.login-error').textContent(), 'E-posta veya şifre hatalı.');
  assert.equal(await dialog().getByRole('button', { name: 'Bağlantı testi yap' }).count(), 0);

  await dialog().getByLabel('Şifre').fill(PASSWORD);
  await dialog().getByRole('button', { name: 'Giriş yap' }).click();
  await dialog().waitFor({ state: 'detached' });
  assert.equal(await page.getByRole('status').textContent(), 'Hoş geldiniz.');
  assert.equal(await chip().textContent(), EMAIL);
  assert.equal(await page.locator('.account-dot.online').count(), 1);

  const secrets = join(program.home, 'veri', 'gizli.bin');
  assert.equal(statSync(secrets).mode & 0o777, 0o600);
  const sealed = readFileSync(secrets);
  assert.equal(sealed.includes(EMAIL), false, 'nothing readable in gizli.bin');
  assert.equal(sealed.includes('rt-'), false, 'no token in gizli.bin');
  assert.equal(statSync(join(program.home, '.local', 'state', 'com.tellan.kavrin', 'gizli-anahtar')).mode & 0o777, 0o600);

  await topButton('Çıkış yap').click();
  await page.getByRole('status').filter({ hasText: 'Hesaptan çıkış yapıldı.' }).waitFor();
  assert.equal(await chip().textContent(), 'Misafir');
  await topButton('Giriş yap').waitFor();
});

test('with the service gone the sign-in offers the connection test and its report', async () => {
  await vendor.stop();
  await signIn(EMAIL, PASSWORD);
  const error = dialog().locator('.login-error');
  await error.waitFor();
  assert.match(await error.textContent(), /^Sunucuya bağlanılamadı\. Giriş için internet gerekli\. \(.+\)$/);

  await dialog().getByRole('button', { name: 'Bağlantı testi yap' }).click();
  const report = dialog().locator('.connection-report');
  await report.waitFor();
  const text = await report.textContent();
  assert.match(text, /^Kavrin bağlantı testi — \d\d\.\d\d\.\d{4} \d\d:\d\d\n/);
  assert.ok(text.includes(`Sunucu: https://127.0.0.1:${PORT}\n`), text);
  assert.ok(text.includes('1. DNS: tamam — 127.0.0.1\n'), text);
  assert.ok(text.includes(`2. TCP ${PORT}: HATA — Connection refused\n`), text);
  assert.ok(text.endsWith(`Sonuç: Güvenlik duvarı/vekil sunucu bağlantıyı engelliyor. BT'den 127.0.0.1 adresine ${PORT} portundan izin isteyin.\n`), text);
  assert.equal(await dialog().getByRole('button', { name: 'Bağlantı testi yap' }).count(), 0, 'offered once');

  await dialog().getByRole('button', { name: 'Raporu kopyala' }).click();
  await page.waitForFunction(async (expected) => (await navigator.clipboard.readText()) === expected, text);

  await dialog().getByRole('button', { name: 'Vazgeç' }).click();
  await dialog().waitFor({ state: 'detached' });
  assert.equal(await chip().textContent(), 'Misafir');
});
