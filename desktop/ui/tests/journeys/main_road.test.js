// A teacher's main road in Chromium against the real program: import filled
// sheets into a new exam, watch the rows, settle a double mark, find the exam
// again in the history, read a page with another form, delete a page,
// rename the exam, and drop files on the page. Each step checks the screen
// and the job's files on disk.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startJourney } from '../browser/harness.js';

// Each wait of a step ends here at the latest.
const STEP_TIMEOUT_MS = 20000;

let program;
let browser;
let page;
let sheets;

const jobsFolder = () => join(program.dataDir, 'taramalar');
const onlyJob = () => {
  const ids = readdirSync(jobsFolder());
  assert.equal(ids.length, 1, `one job folder: ${ids}`);
  return join(jobsFolder(), ids[0]);
};
const readJson = (path) => JSON.parse(readFileSync(path, 'utf8'));
const rows = () => page.locator('table.pages tbody tr');
const message = () => page.locator('.msg');

before(async () => {
  ({ program, browser, page } = await startJourney({ timeout: STEP_TIMEOUT_MS }));
  sheets = join(program.home, 'kagitlar');
  execFileSync(process.env.KAVRIN_JOURNEY_SHEETS, [sheets]);
});

after(async () => {
  await browser?.close();
  const end = await program?.stop(() => {
    assert.equal(existsSync(join(program.dataDir, 'birakilan')), false, 'the dropped files are gone at the end');
  });
  assert.deepEqual(end, { code: 0, signal: null });
});

test('importing sheets into a new exam streams rows with their badges', async () => {
  await page.getByRole('button', { name: 'Dosyadan içe aktar (PDF, JPG, PNG)' }).click();
  const chooser = page.getByRole('dialog', { name: 'Dosya seç' });
  await chooser.getByRole('button', { name: 'kagitlar/' }).waitFor();  // the home folder is listed
  await chooser.getByLabel('Klasör').fill(sheets);
  await chooser.getByRole('button', { name: 'Git', exact: true }).click();
  await chooser.getByRole('button', { name: 'kagit-1.jpg' }).waitFor();
  assert.equal(await chooser.getByRole('button', { name: 'notlar.txt' }).count(), 0, 'the filter hides other files');
  for (const name of ['kagit-1.jpg', 'kagit-2.jpg', 'kagit-3.jpg', 'tekrar.jpg', 'karisik.pdf'])
    await chooser.getByRole('button', { name }).click();
  await chooser.getByRole('button', { name: 'Aç' }).click();

  const picker = page.getByRole('dialog', { name: 'Hangi sınav?' });
  await picker.getByLabel('Sınav adı').fill('ısık deneme');
  await picker.getByLabel('Sınav adı').press('Enter');

  await message().filter({ hasText: 'kağıt okundu' }).waitFor();
  assert.equal(await message().textContent(), '5 kağıt okundu. 1 boş sayfa atlandı.');
  assert.equal(await rows().count(), 5);
  assert.equal(await page.locator('.toolbar-left').getByText('1 tekrar okutulmuş kağıt').count(), 1);
  assert.equal(await rows().nth(3).locator('.badge').last().textContent(), 'Tekrar (1. ile aynı)');
  assert.match(await page.locator('.toolbar-left').textContent(), /hücre kontrol bekliyor/);
  assert.equal(await page.getByLabel('Sınav adı').inputValue(), 'ısık deneme');

  const job = onlyJob();
  assert.equal(readJson(join(job, 'islem.json')).name, 'ısık deneme');
  for (const n of ['001', '002', '003', '004', '005'])
    for (const suffix of ['.jpg', '-kontrol.jpg', '.json']) assert.ok(existsSync(join(job, `sayfa-${n}${suffix}`)), `sayfa-${n}${suffix}`);
});

test('a double mark settled in the review panel is stored, and comes back from the history', async () => {
  const first = rows().filter({ hasText: 'kontrol' }).first();
  const number = Number(await first.locator('td').nth(1).textContent());
  await first.click();
  const panel = page.getByRole('complementary', { name: 'Kağıt kontrolü' });
  const card = panel.locator('.issue-card').first();
  const title = await card.locator('.issue-title span').first().textContent();
  const before = await panel.locator('.issue-card').count();
  await card.locator('.choice').first().click();
  await panel.locator('.edited').waitFor();
  assert.equal(await panel.locator('.issue-card').count(), before - 1);
  assert.match(await panel.locator('.edited').textContent(), new RegExp(`^Elle düzeltilen: ${title} → `));

  const record = join(onlyJob(), `sayfa-${String(number).padStart(3, '0')}.json`);
  let stored;
  for (let tries = 0; tries < 50; tries += 1) {
    stored = readJson(record);
    if (stored.edited.length === 1) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.equal(stored.edited.length, 1, 'the correction is on disk');

  await page.getByRole('button', { name: 'Sınavlar' }).click();
  await page.getByText('1 sınav · toplam 5 kağıt').waitFor();
  await page.getByLabel('Sınav ara').fill('ISIK');
  assert.equal(await page.locator('table.jobs tbody tr').count(), 1, 'ISIK finds ısık');
  // A search matches without the marks of Turkish letters: "isik" finds "ısık".
  await page.getByLabel('Sınav ara').fill('isik');
  await page.locator('table.jobs tbody tr', { hasText: 'ısık deneme' }).waitFor();
  await page.getByLabel('Sınav ara').fill('ışık yok');
  await page.getByText('“ışık yok” ile eşleşen sınav yok.').waitFor();
  await page.getByLabel('Sınav ara').fill('ISIK');
  await page.locator('table.jobs').getByRole('button', { name: 'Açık' }).click();

  await rows().nth(number - 1).click();
  await panel.locator('.edited').waitFor();
  assert.match(await panel.locator('.edited').textContent(), new RegExp(`^Elle düzeltilen: ${title} → `));
  await panel.getByRole('button', { name: 'Taramayı göster' }).click();
  const image = panel.getByRole('img', { name: 'Taranan kağıt' });
  await page.waitForFunction((element) => element.complete && element.naturalWidth > 0, await image.elementHandle());
});

test('a page read again with another form is stored with that form and no corrections', async () => {
  const panel = page.getByRole('complementary', { name: 'Kağıt kontrolü' });
  const heading = await panel.locator('h2').textContent();
  const number = Number(heading.split('.')[0]);
  await panel.getByLabel('Form').selectOption('kavrin-20');
  await page.waitForFunction((n) => document.querySelectorAll('table.pages tbody tr')[n - 1]?.textContent.includes('KAVRIN-20'), number);
  assert.equal(await panel.locator('.edited').count(), 0);
  const stored = readJson(join(onlyJob(), `sayfa-${String(number).padStart(3, '0')}.json`));
  assert.equal(stored.form, 'kavrin-20');
  assert.deepEqual(stored.edited, []);
});

test('a deleted page leaves the table and its three files leave the disk', async () => {
  await page.getByLabel('2. kağıdı seç').check();
  await page.locator('.toolbar').getByRole('button', { name: 'Sil' }).click();
  const question = page.getByRole('alertdialog', { name: 'Kağıt sil' });
  assert.match(await question.locator('.dialog-text').textContent(), /kağıdı ve taranmış görüntüsü bu sınavdan silinsin mi\? Bu geri alınamaz\.$/);
  await question.getByRole('button', { name: 'Sil' }).click();
  await message().filter({ hasText: 'silindi.' }).waitFor();
  assert.equal(await rows().count(), 4);
  const job = onlyJob();
  for (const suffix of ['.jpg', '-kontrol.jpg', '.json']) assert.equal(existsSync(join(job, `sayfa-002${suffix}`)), false, suffix);
  assert.equal(Object.keys(readJson(join(job, 'islem.json')).pages ?? {}).length > 0, true);
});

test('the exam is renamed from its name field', async () => {
  const field = page.getByLabel('Sınav adı');
  await field.fill('  Işık 2. deneme ');
  await field.press('Enter');
  await page.waitForFunction(() => document.querySelector('.target-box b')?.textContent === 'Işık 2. deneme');
  assert.equal(readJson(join(onlyJob(), 'islem.json')).name, 'Işık 2. deneme');
});

async function dropFiles(files) {
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const { name, text, base64 } of list) {
      const bytes = base64 ? Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)) : new TextEncoder().encode(text);
      transfer.items.add(new File([bytes], name));
    }
    const target = document.querySelector('.main');
    target.dispatchEvent(new DragEvent('dragenter', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, files);
}

test('dropping a text file only is refused with its reason', async () => {
  await dropFiles([{ name: 'notlar.txt', text: 'not' }]);
  await message().filter({ hasText: 'Yalnızca PDF, JPG ve PNG dosyaları okunur.' }).waitFor();
  assert.equal(await rows().count(), 4);
});

test('a dropped sheet is staged by the program and imported into the open exam', async () => {
  const jpeg = readFileSync(join(sheets, 'kagit-3.jpg')).toString('base64');
  await dropFiles([{ name: 'bırakılan kağıt.jpg', base64: jpeg }, { name: 'notlar.txt', text: 'not' }]);
  await message().filter({ hasText: '1 kağıt okundu.' }).waitFor();
  assert.equal(await rows().count(), 5);
  const staged = join(program.dataDir, 'birakilan');
  const batches = readdirSync(staged);
  assert.equal(batches.length, 1);
  assert.deepEqual(readdirSync(join(staged, batches[0])), ['bırakılan kağıt.jpg']);
  assert.ok(existsSync(join(onlyJob(), 'sayfa-006.jpg')), 'the dropped page numbers past every earlier page');
});
