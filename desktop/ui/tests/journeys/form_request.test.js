// The form request journey: the real program of a test build against the fake
// vendor service, in a network namespace of its own (see in-private-network).
// A teacher prepares the image of a blank sheet from a file and fills in the
// request; with the service gone the send fails and the dialog keeps
// everything; once the service is back the same request goes through and is
// listed; the form the vendor then publishes arrives by the synchronisation
// that a click on the account chip starts, signed with the test build's key.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { chooseFileInPage, startJourney } from '../browser/harness.js';
import { PROGRAM_ENV, startVendor } from '../browser/fake_vendor.js';

const PORT = process.env.KAVRIN_TEST_VENDOR_PORT;
// Every wait of the journey ends by then (ms).
const WAIT = { timeout: 30_000 };
const MARKER = 'isaret-klasoru';
// A 1x1 white PNG: the blank sheet's image, as the user might pick it.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4//8/AAX+Av4N70a4AAAAAElFTkSuQmCC', 'base64');

let vendor;
let program;
let browser;
let page;

before(async () => {
  vendor = startVendor();
  await vendor.ready;
  ({ program, browser, page } = await startJourney({ env: PROGRAM_ENV }));
});

after(async () => {
  await browser?.close();
  const end = await program?.stop();
  await vendor?.stop();
  assert.deepEqual(end, { code: 0, signal: null });
});

const dialog = () => page.getByRole('dialog', { name: 'Yeni optik gönder' });

test('a request that failed while the service was gone goes through once it is back', async () => {
  const files = join(program.home, 'dosyalar');
  mkdirSync(join(files, MARKER), { recursive: true });
  writeFileSync(join(files, 'bos.png'), PNG);

  await page.getByRole('button', { name: 'Optiğiniz listede yok mu? Gönderin' }).click(WAIT);
  await dialog().waitFor(WAIT);
  const send = dialog().getByRole('button', { name: 'Gönder' });
  assert.equal(await send.isDisabled(), true, 'nothing to send without an image');
  assert.equal(await dialog().getByRole('button', { name: 'Tarayıcıdan tara' }).isDisabled(), false);

  await dialog().getByRole('button', { name: 'Dosyadan seç' }).click();
  await chooseFileInPage(page, files, 'bos.png', { marker: MARKER, timeout: WAIT.timeout });
  await dialog().getByRole('img', { name: 'Gönderilecek boş form' }).waitFor(WAIT);
  const prepared = readdirSync(join(program.home, 'veri', 'talepler'));
  assert.equal(prepared.length, 1);
  assert.match(prepared[0], /^form-\d+\.jpg$/);

  await dialog().getByLabel('Formun adı').fill('B');
  assert.equal(await send.isDisabled(), true, 'a one-character name is too short');
  await dialog().getByLabel('Formun adı').fill('Bilgi Sarmal TYT');
  await dialog().getByLabel('Yayınevi').fill('Bilgi Sarmal');
  await dialog().getByLabel('Size ulaşabileceğimiz e-posta / telefon').fill('ogretmen@okul.test');
  await dialog().getByLabel('Not').fill('e-Okul');

  await vendor.stop();
  await send.click();
  const error = dialog().locator('.form-request-error');
  await error.waitFor(WAIT);
  assert.match(await error.textContent(), /^Sunucuya bağlanılamadı\. İnternet bağlantınızı kontrol edin\. \(.+\)$/);
  assert.equal(await dialog().getByLabel('Formun adı').inputValue(), 'Bilgi Sarmal TYT');
  assert.equal(await dialog().getByLabel('Yayınevi').inputValue(), 'Bilgi Sarmal');
  assert.equal(await dialog().getByLabel('Size ulaşabileceğimiz e-posta / telefon').inputValue(), 'ogretmen@okul.test');
  assert.equal(await dialog().getByLabel('Not').inputValue(), 'e-Okul');
  await dialog().getByRole('img', { name: 'Gönderilecek boş form' }).waitFor(WAIT);

  vendor = startVendor(['--forms-key', process.env.KAVRIN_TEST_FORMS_KEY, '--form', 'talep-formu:1']);
  await vendor.ready;
  await send.click();
  const sent = dialog().locator('.form-request-sent');
  await sent.waitFor(WAIT);
  assert.equal(await sent.locator('p').textContent(),
    '"Bilgi Sarmal TYT" gönderildi. Şablonu hazırlanınca program kendiliğinden günceller; durumu aşağıdan izleyebilirsiniz.');
  const listed = dialog().locator('.request-list li');
  await listed.first().waitFor(WAIT);
  assert.equal(await listed.count(), 1);
  assert.equal(await listed.locator('.badge').textContent(), 'Gönderildi');

  await dialog().getByRole('button', { name: 'Başka optik gönder' }).click();
  assert.equal(await dialog().getByLabel('Formun adı').inputValue(), '');
  assert.equal(await dialog().getByLabel('Size ulaşabileceğimiz e-posta / telefon').inputValue(), 'ogretmen@okul.test');
  assert.equal(await dialog().locator('.form-request-frame').count(), 1);
  await dialog().getByRole('button', { name: 'Kapat' }).click();
  await dialog().waitFor({ state: 'detached', ...WAIT });

  await page.locator('.account-chip').click();
  const newest = page.locator('.sidebar select').first().locator('option').last();
  await page.waitForFunction(() => {
    const options = document.querySelector('.sidebar select')?.options;
    return options && options[options.length - 1].value === 'talep-formu';
  }, null, WAIT);
  assert.equal(await newest.textContent(), 'Deneme');
  assert.deepEqual(readdirSync(join(program.home, 'veri', 'formlar')), ['talep-formu.imzali']);
});
