// A teacher's day on a laptop, in Chromium against the real program inside
// a network namespace with nothing on it (in-private-network): the first
// start finds no scanner and lets the user on to import files; the crop of
// a name letter can be judged; a keyboard alone reaches and corrects a cell
// and closes every dialog with Escape; the page table stays readable at
// 1366 x 768; a scan that the scanner refuses leaves no job on the screen.
// Every screen and dialog is checked by axe-core in both colour schemes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { QUIET_SCANNER, callProgram, chooseFileInPage, startJourney } from '../browser/harness.js';
import { assertAccessible, assertModalKeyboard, focusIn } from '../browser/accessibility.js';
import { RULER } from '../../src/text_export.js';

// Each wait of a step ends here at the latest; the search of the network
// for scanners (the sweep included) takes the longest of them.
const STEP_TIMEOUT_MS = 60000;
const LAPTOP = { width: 1366, height: 768 };
// A folder only the listing of the sheets' folder shows.
const MARKER = 'isaret-klasoru';

let program;
let browser;
let page;
let sheets;

const jobsFolder = () => join(program.dataDir, 'taramalar');
const readJson = (path) => JSON.parse(readFileSync(path, 'utf8'));
const rows = () => page.locator('table.pages tbody tr');
const scannerDialog = () => page.getByRole('dialog', { name: 'Yazıcı seçimi' });
const panel = () => page.getByRole('complementary', { name: 'Kağıt kontrolü' });
const message = () => page.locator('.msg');

before(async () => {
  ({ program, browser, page } = await startJourney({ quietScanner: false, timeout: STEP_TIMEOUT_MS, open: false }));
  sheets = join(program.home, 'kagitlar');
  execFileSync(process.env.KAVRIN_JOURNEY_SHEETS, [sheets]);
  execFileSync('mkdir', [join(sheets, MARKER)]);
  await page.setViewportSize(LAPTOP);
  await page.goto(program.launch.boot);
});

after(async () => {
  await browser?.close();
  const end = await program?.stop();
  assert.deepEqual(end, { code: 0, signal: null });
});

async function importSheets(names, jobName) {
  await page.getByRole('button', { name: 'Dosyadan içe aktar (PDF, JPG, PNG)' }).click();
  const chooser = page.getByRole('dialog', { name: 'Dosya seç' });
  await chooser.locator('.dialog-entries li').first().waitFor();
  await chooser.getByLabel('Klasör').fill(sheets);
  await chooser.getByLabel('Klasör').press('Enter');
  await chooser.getByRole('button', { name: `${MARKER}/` }).waitFor();
  for (const name of names) await chooser.getByRole('button', { name }).click();
  await chooser.getByRole('button', { name: 'Aç' }).click();
  const picker = page.getByRole('dialog', { name: 'Hangi sınav?' });
  await picker.getByLabel('Sınav adı').fill(jobName);
  await picker.getByLabel('Sınav adı').press('Enter');
  await message().filter({ hasText: 'kağıt okundu' }).waitFor();
}

test('the first start without any scanner lets the user on to import files', async () => {
  const goOn = scannerDialog().getByRole('button', { name: 'Tarayıcı olmadan devam et' });
  await goOn.waitFor();
  assert.match(await scannerDialog().textContent(), /Cihaz bulunamadı\./);
  assert.equal(await scannerDialog().getByRole('button', { name: 'Varsayılan yap ve devam et' }).isDisabled(), true);
  assert.equal(await scannerDialog().getByRole('button', { name: 'Vazgeç' }).count(), 0, 'the first start offers no plain cancel');
  await assertAccessible(page, 'the first-run scanner dialog');
  await assertModalKeyboard(page, scannerDialog(), { dismissible: false });
  await page.mouse.click(5, 5);
  assert.ok(await scannerDialog().isVisible(), 'a click beside the first-run dialog does not close it');

  await goOn.click();
  await scannerDialog().waitFor({ state: 'detached' });
  await assertAccessible(page, 'the empty scan screen');
  await importSheets(['kagit-1.jpg', 'kagit-2.jpg', 'kagit-3.jpg', 'tekrar.jpg'], 'Tarayıcısız deneme');
  assert.equal(await rows().count(), 4);
  const settings = join(program.dataDir, 'ayarlar.json');
  assert.equal(existsSync(settings) ? readJson(settings).default_scanner ?? null : null, null, 'no default scanner was stored');

  // A later start still asks for a scanner, but offers the way on at once,
  // before its search of the network ends.
  await page.reload();
  await goOn.waitFor();
  assert.doesNotMatch(await scannerDialog().textContent(), /Cihaz bulunamadı\./);
  await goOn.click();
  await scannerDialog().waitFor({ state: 'detached' });
});

test('the crop of a name letter shows the bubbles around its mark at half size or more', async () => {
  // The first letter of the name is made a double mark on disk, with the
  // scores the reading measured: the crop is cut from the real page image.
  const [id] = readdirSync(jobsFolder());
  const record = join(jobsFolder(), id, 'sayfa-001.json');
  const stored = readJson(record);
  const name = stored.sheet.fields.find((field) => field.name === 'ad_soyad');
  const letter = name.cells.find((cell) => cell.value !== null && cell.value !== undefined);
  letter.status = 'multi';
  writeFileSync(record, JSON.stringify(stored));

  await page.getByRole('button', { name: 'Sınavlar' }).click();
  await page.locator('table.jobs').getByRole('button', { name: 'Aç', exact: true }).click();
  await rows().first().click();
  const card = panel().getByRole('group', { name: `Ad soyad ${letter.index}. hane` });
  const crop = card.locator('.cell-crop');
  await crop.waitFor();
  const box = await crop.evaluate((node) => {
    const style = getComputedStyle(node);
    return { width: node.offsetWidth, height: node.offsetHeight, size: style.backgroundSize, position: style.backgroundPosition };
  });
  const [x0, y0, x1, y1] = letter.region;
  const imageWidth = Number.parseFloat(box.size);
  const scale = imageWidth / stored.sheet.width;
  const wholeScale = Math.min(1, 300 / (x1 - x0 + 16), 150 / (y1 - y0 + 16));
  assert.ok(wholeScale < 0.5, `the whole column would be drawn at ${wholeScale}`);
  assert.ok(scale >= 0.5, `the crop is drawn at ${scale}`);
  assert.ok(box.width >= (x1 - x0) * 0.5, `the crop is ${box.width} px wide`);
  // The bubble of the read letter lies inside what the crop shows.
  const slot = (y1 - y0) / letter.scores.length;
  const marked = letter.scores.indexOf(Math.max(...letter.scores));
  const top = -Number.parseFloat(box.position.split(' ')[1]) / scale;
  const bottom = top + box.height / scale;
  assert.ok(top <= y0 + marked * slot && y0 + (marked + 1) * slot <= bottom,
    `rows ${top}..${bottom} show the marked bubble at ${y0 + marked * slot}`);
  // No bubble of the letter's column or of the columns beside it is cut: the
  // region spans the bubbles' centres plus one radius; a printed bubble is
  // narrower than its pitch.
  const left = -Number.parseFloat(box.position.split(' ')[0]) / scale;
  const right = left + box.width / scale;
  const count = letter.scores.length;
  const pitch = (y1 - y0 - (x1 - x0)) / (count - 1);
  const radius = 0.45 * pitch;
  const centreOf = (region) => (region[0] + region[2]) / 2;
  const columns = name.cells.map((cell) => centreOf(cell.region))
    .filter((x) => Math.abs(x - centreOf(letter.region)) < 1.6 * pitch);
  assert.ok(columns.length >= 2, `the column beside is within reach: ${columns}`);
  for (const x of columns) assert.ok(left <= x - radius && x + radius <= right, `the column at ${x} is shown whole in ${left}..${right}`);
  const cut = [];
  for (let k = 0; k < count; k += 1) {
    const y = y0 + (x1 - x0) / 2 + k * pitch;
    const meets = y + radius > top && y - radius < bottom;
    if (meets && !(y - radius >= top && y + radius <= bottom)) cut.push(k);
  }
  assert.deepEqual(cut, [], `rows ${top}..${bottom} cut no bubble`);
  await assertAccessible(page, 'the scan screen with the review panel');
});

test('the scanned page in the panel fits the width, and zooms and moves by buttons and keys', async () => {
  await panel().getByRole('button', { name: 'Taramayı göster' }).click();
  const frame = panel().locator('.scan-frame');
  const image = frame.locator('img');
  await image.waitFor();
  await page.waitForFunction((node) => node.complete && node.naturalWidth > 0, await image.elementHandle());
  const fits = await frame.evaluate((node) => node.scrollWidth <= node.clientWidth);
  assert.ok(fits, 'at first the page fits the panel width');
  const width = async () => image.evaluate((node) => node.getBoundingClientRect().width);
  const fitted = await width();
  await panel().getByRole('button', { name: 'Yakınlaştır' }).click();
  assert.ok(await width() > fitted * 1.4, 'the button zooms in');
  await frame.focus();
  await page.keyboard.press('+');
  assert.ok(await width() > fitted * 1.9, 'the + key zooms in further');
  const before = await frame.evaluate((node) => node.scrollTop);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('PageDown');
  await page.waitForFunction((node) => node.scrollTop > 0, await frame.elementHandle());
  assert.ok(await frame.evaluate((node) => node.scrollTop) > before, 'the arrow keys move the page');
  await page.keyboard.press('0');
  assert.ok(Math.abs(await width() - fitted) < 1, 'the 0 key fits the width again');
  await panel().getByRole('button', { name: 'Taramayı gizle' }).click();
});

test('at 1366 x 768 every column of the page table stays readable beside the review panel', async () => {
  const layout = await page.evaluate(() => {
    const wrap = document.querySelector('.table-wrap');
    const cells = [...document.querySelectorAll('table.pages th, table.pages tbody tr:first-child td')];
    const wrapBox = wrap.getBoundingClientRect();
    return {
      sideways: wrap.scrollWidth - wrap.clientWidth,
      outside: cells.filter((cell) => cell.getBoundingClientRect().right > wrapBox.right + 1).map((cell) => cell.textContent),
      // A text cut by its column carries its whole text as a hint.
      cutWithoutHint: cells.flatMap((cell) => [...cell.querySelectorAll('.cut'), cell])
        .filter((node) => node.scrollWidth > node.clientWidth + 1 && !node.title && !node.querySelector('[title]'))
        .map((node) => node.textContent),
      lineHeights: [...document.querySelectorAll('table.pages tbody tr')].map((row) => row.getBoundingClientRect().height),
      nameWidth: document.querySelector('table.pages tbody tr:first-child td:nth-child(3)').getBoundingClientRect().width,
      toolbar: document.querySelector('.toolbar').getBoundingClientRect().height,
      windowFits: document.documentElement.scrollHeight <= window.innerHeight,
    };
  });
  assert.equal(layout.sideways, 0, 'the table does not scroll sideways');
  assert.deepEqual(layout.outside, [], 'no column lies beyond the table');
  assert.deepEqual(layout.cutWithoutHint, [], 'every cut text has its whole text as a hint');
  assert.ok(Math.max(...layout.lineHeights) < 2 * Math.min(...layout.lineHeights), `rows keep one line: ${layout.lineHeights}`);
  assert.ok(layout.nameWidth >= 100, `the name column is ${layout.nameWidth} px wide`);
  assert.ok(layout.windowFits, 'the page needs no scrolling of its own');
});

test('a job name cut by its field has the whole name as its hint, a whole one the help', async () => {
  const field = page.getByLabel('Sınav adı');
  const original = await field.inputValue();
  const cases = [
    // [name (within the 120 characters a name keeps), whether the field cuts it, the hint]
    [`${'Yıldızlar Yarışıyor deneme sınavı '.repeat(3)}son`, true, null],
    [original, false, 'Sınav adı (ör. Yıldızlar Yarışıyor — 1. deneme). Dosya adı olarak da kullanılır.'],
  ];
  for (const [name, cut, help] of cases) {
    await field.fill(name);
    await field.press('Enter');
    // The field shows the name at once; the job's card shows it once the program has it.
    await page.waitForFunction((wanted) => document.querySelector('.job-name')?.value === wanted
      && !document.querySelector('.job-name').matches(':focus')
      && document.querySelector('.target-box b')?.title === wanted, name);
    assert.equal(await field.evaluate((node) => node.scrollWidth > node.clientWidth), cut, `${name} is cut: ${cut}`);
    await page.waitForFunction((hint) => document.querySelector('.job-name').title === hint, help ?? name);
  }
  assert.equal((await callProgram(program, 'list_jobs')).some((job) => job.name === original), true, 'the name is back');
});

test('a keyboard alone opens a sheet, corrects its cell and closes every dialog with Escape', async () => {
  await panel().getByRole('button', { name: 'Kapat' }).click();
  await panel().waitFor({ state: 'detached' });
  await page.locator('body').focus();
  await page.evaluate(() => document.activeElement?.blur());
  // From the top of the page the table is a few Tab presses away.
  let presses = 0;
  while (!(await focusIn(page, 'table.pages tbody')) && presses < 30) {
    await page.keyboard.press('Tab');
    presses += 1;
  }
  assert.ok(await focusIn(page, 'table.pages tbody'), `the table is reached with Tab (${presses} presses)`);
  await page.keyboard.press('End');
  await page.keyboard.press('Home');
  const focusedRow = () => page.evaluate(() => document.activeElement.dataset.key);
  const firstKey = await rows().first().getAttribute('data-key');
  assert.equal(await focusedRow(), firstKey);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowUp');
  assert.equal(await focusedRow(), firstKey, 'the arrow keys move between rows');
  await page.keyboard.press('Enter');
  await panel().waitFor();
  await page.waitForFunction(() => document.activeElement?.matches('.review h2'));

  const cards = panel().locator('.issue-card');
  const before = await cards.count();
  assert.ok(before >= 2, 'the sheet has cells to check');
  const secondTitle = await cards.nth(1).getAttribute('aria-label');
  presses = 0;
  while (!(await focusIn(page, '.issue-card .choice')) && presses < 12) {
    await page.keyboard.press('Tab');
    presses += 1;
  }
  assert.ok(await focusIn(page, '.issue-card .choice'), `the first answer button is ${presses} Tab presses into the panel`);
  // Each card is one Tab stop; the arrow keys move among its choices.
  const focused = () => page.evaluate(() => [document.activeElement.closest('.issue-card')?.getAttribute('aria-label') ?? null,
    document.activeElement.textContent]);
  const titles = await cards.evaluateAll((list) => list.map((card) => card.getAttribute('aria-label')));
  const [firstTitle, firstChoice] = await focused();
  assert.equal(firstTitle, titles[0]);
  await page.keyboard.press('ArrowRight');
  const [sameTitle, nextChoice] = await focused();
  assert.equal(sameTitle, titles[0], 'an arrow key stays in the card');
  assert.notEqual(nextChoice, firstChoice, 'an arrow key moves to the next choice');
  await page.keyboard.press('ArrowLeft');
  assert.deepEqual(await focused(), [titles[0], firstChoice]);
  for (const title of titles.slice(1)) {
    await page.keyboard.press('Tab');
    assert.equal((await focused())[0], title, 'one Tab passes one card');
  }
  await page.keyboard.press('Tab');
  assert.equal((await focused())[0], null, 'the Tab after the last card leaves the cards');
  for (let back = titles.length - 1; back >= 0; back -= 1) {
    await page.keyboard.press('Shift+Tab');
    assert.equal((await focused())[0], titles[back], 'Shift+Tab goes back one card');
  }
  assert.deepEqual(await focused(), [titles[0], firstChoice], 'the card keeps the choice it was left on');
  await assertAccessible(page, 'the review panel\'s cards', '.review');
  await page.keyboard.press('Enter');
  await page.waitForFunction((count) => document.querySelectorAll('.review .issue-card').length === count - 1, before);
  // The focus moves once the panel is drawn without the corrected card.
  await page.waitForFunction(() => document.activeElement?.closest('.issue-card') || document.activeElement?.matches('.review h2'));
  const focusedCard = await page.evaluate(() => document.activeElement.closest('.issue-card')?.getAttribute('aria-label'));
  assert.equal(focusedCard, secondTitle, 'after a correction the focus is on the next cell to check');
  assert.equal(await page.getByRole('status').filter({ hasText: 'Düzeltme kaydedilemedi' }).count(), 0);

  // Escape ends the panel and gives the focus back to its row.
  await page.keyboard.press('Escape');
  await panel().waitFor({ state: 'detached' });
  await page.waitForFunction((key) => document.activeElement?.dataset?.key === key, firstKey);
  await rows().first().click();

  const dialogs = [
    ['Yazıcı seçimi', page.getByRole('button', { name: 'Yazıcı', exact: true })],
    ['Hesabınızla giriş yapın', page.getByRole('button', { name: 'Giriş yap' })],
    ['Yeni optik gönder', page.getByRole('button', { name: 'Optiğiniz listede yok mu? Gönderin' })],
    ['Boş optik yazdır', page.getByRole('button', { name: 'Boş optik yazdır' })],
    ['Çıktı önizleme', page.getByRole('button', { name: 'Çıktı önizleme' })],
    ['Kağıt sil', panel().getByRole('button', { name: 'Bu kağıdı sil' })],
    ['Dosya seç', page.getByRole('button', { name: 'Dosyadan içe aktar (PDF, JPG, PNG)' })],
  ];
  for (const [name, opener] of dialogs) {
    await opener.focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole(name === 'Kağıt sil' ? 'alertdialog' : 'dialog', { name });
    await dialog.waitFor();
    await assertAccessible(page, `the dialog "${name}"`, '.dialog-card');
    await assertModalKeyboard(page, dialog, { opener });
  }
  assert.equal(await rows().count(), 4, 'Escape on the question deleted nothing');

  await page.getByRole('button', { name: 'Yeni sınav' }).click();
  const importLink = page.getByRole('button', { name: 'Dosyadan içe aktar (PDF, JPG, PNG)' });
  await importLink.click();
  await chooseFileInPage(page, sheets, 'kagit-1.jpg', { marker: MARKER, timeout: STEP_TIMEOUT_MS });
  const picker = page.getByRole('dialog', { name: 'Hangi sınav?' });
  await assertAccessible(page, 'the job picker', '.dialog-card');
  await assertModalKeyboard(page, picker);
  assert.equal(readdirSync(jobsFolder()).length, 1, 'Escape on the job question started nothing');
});

test('the sign-in form checks the e-mail address itself, in Turkish', async () => {
  await page.getByRole('button', { name: 'Giriş yap' }).click();
  const dialog = page.getByRole('dialog', { name: 'Hesabınızla giriş yapın' });
  const email = dialog.getByLabel('E-posta');
  const cases = [
    ['', 'E-posta adresinizi yazın.'],
    ['ogretmen', 'E-posta adresi geçerli değil; ör. ad@okul.k12.tr biçiminde yazın.'],
  ];
  for (const [typed, text] of cases) {
    await email.fill(typed);
    await dialog.getByLabel('Şifre').fill('gizli');
    await dialog.getByRole('button', { name: 'Giriş yap' }).click();
    assert.equal(await dialog.getByRole('alert').textContent(), text);
    assert.equal(await email.getAttribute('aria-invalid'), 'true');
    assert.ok(await email.evaluate((node) => node === document.activeElement), 'the field with the problem has the focus');
  }
  assert.equal(await dialog.evaluate((form) => form.noValidate), true, "the browser's own bubble never shows");
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
});

test('the history and the template tool pass the accessibility checks', async () => {
  await page.getByRole('button', { name: 'Sınavlar' }).click();
  await page.locator('table.jobs').waitFor();
  await assertAccessible(page, 'the history');
  await page.getByRole('button', { name: 'Taramaya dön' }).click();
  await page.getByRole('button', { name: 'Şablon aracı' }).click();
  await page.getByRole('heading', { name: 'Şablon aracı' }).waitFor();
  await assertAccessible(page, 'the template tool');
  await page.getByRole('button', { name: 'Taramaya dön' }).click();
});

test('a scan the scanner refuses leaves no job on the screen, in the picker or in the history', async () => {
  await callProgram(program, 'set_default_scanner', { scanner: QUIET_SCANNER });
  await page.reload();
  await page.getByRole('button', { name: 'Tara', exact: true }).click();
  const picker = page.getByRole('dialog', { name: 'Hangi sınav?' });
  await picker.getByLabel('Sınav adı').fill('Reddedilen tarama');
  await picker.getByLabel('Sınav adı').press('Enter');
  await message().filter({ hasText: /\S/ }).waitFor();
  await page.getByRole('button', { name: 'Tara', exact: true }).waitFor();
  assert.equal(await page.locator('.msg.error').count(), 1, 'the failure is shown');
  assert.equal(await page.getByLabel('Sınav adı').count(), 0, 'the job bar is gone with the job');
  const names = (await callProgram(program, 'list_jobs')).map((job) => job.name);
  assert.ok(!names.includes('Reddedilen tarama'), `the program keeps no such job: ${names}`);

  // The message is dismissed from the keyboard; its live region stays for the next one.
  const close = page.getByRole('button', { name: 'Mesajı kapat' });
  await close.focus();
  await page.keyboard.press('Escape');
  await message().waitFor({ state: 'detached' });
  assert.equal(await page.getByRole('status').count() >= 1, true, 'the live region stays');
  assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('msg-bar')), true,
    'the focus stays on the bar');

  await page.getByRole('button', { name: 'Tara', exact: true }).click();
  await picker.getByLabel('Sınav adı').waitFor();
  assert.equal(await picker.getByLabel('Sınav adı').inputValue(), 'Reddedilen tarama', 'the typed name waits for the next try');
  await picker.getByLabel('Sınav adı').fill('');
  await picker.getByText('Son sınavlar').waitFor();
  assert.equal(await picker.getByRole('button', { name: /Reddedilen tarama/ }).count(), 0, 'the picker does not offer it');
  await page.keyboard.press('Escape');
  await picker.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Sınavlar' }).click();
  await page.locator('table.jobs').waitFor();
  assert.equal(await page.locator('table.jobs').getByText('Reddedilen tarama').count(), 0, 'the history does not list it');
});

test('a job of many pages draws the rows in view, and the keyboard reaches its last row', async () => {
  // The job's first page record is copied to many page numbers on disk; the
  // page only reads the records, so they may share one image.
  const MANY = 260;
  const jobs = await callProgram(program, 'list_jobs');
  const job = jobs.find((j) => j.name === 'Tarayıcısız deneme');
  const folder = join(jobsFolder(), job.id);
  const record = readJson(join(folder, 'sayfa-001.json'));
  const meta = readJson(join(folder, 'islem.json'));
  const brief = Object.values(meta.pages)[0];
  for (let n = 2; n <= MANY; n += 1) {
    writeFileSync(join(folder, `sayfa-${String(n).padStart(3, '0')}.json`), JSON.stringify({ ...record, page: n }));
    meta.pages[String(n)] = brief;
  }
  writeFileSync(join(folder, 'islem.json'), JSON.stringify(meta));

  await page.reload();
  await page.getByRole('button', { name: 'Sınavlar' }).click();
  await page.locator('table.jobs tr', { hasText: 'Tarayıcısız deneme' }).getByRole('button', { name: 'Aç', exact: true }).click();
  await rows().first().waitFor();
  const drawn = await page.locator('table.pages tbody tr[data-key]').count();
  assert.ok(drawn < MANY / 2, `${drawn} of ${MANY} rows are drawn`);
  assert.equal(await page.locator('table.pages').getAttribute('aria-rowcount'), String(MANY + 1));
  // The drawn rows fill the view, and the table is as high as all its rows:
  // dragged to its end it shows the last row at the bottom, and stays there.
  const frames = (count) => page.evaluate(async (n) => {
    for (let i = 0; i < n; i += 1) await new Promise((resolve) => requestAnimationFrame(resolve));
  }, count);
  const box = () => page.evaluate(() => {
    const wrap = document.querySelector('.table-wrap');
    const drawn = [...wrap.querySelectorAll('tbody tr[data-key]')];
    // Where each header cell's top lies below the box's inner top edge.
    const inner = wrap.getBoundingClientRect().top + wrap.clientTop;
    return { top: wrap.scrollTop, height: wrap.scrollHeight, bottom: wrap.getBoundingClientRect().bottom,
      lastIndex: drawn.at(-1).getAttribute('aria-rowindex'), lastBottom: drawn.at(-1).getBoundingClientRect().bottom,
      headerTops: [...wrap.querySelectorAll('thead th')].map((cell) => Math.round(cell.getBoundingClientRect().top - inner)) };
  });
  const opened = await box();
  assert.ok(opened.lastBottom >= opened.bottom, `the first drawn rows end at ${opened.lastBottom} px, the view at ${opened.bottom} px`);
  const scroll = (by) => page.evaluate((step) => {
    const wrap = document.querySelector('.table-wrap');
    wrap.scrollTop = step === null ? wrap.scrollHeight : wrap.scrollTop + step;
  }, by);
  await scroll(null);
  await frames(4);
  const atEnd = await box();
  // A hand on the bar moves it a little more: the rows now drawn are measured again.
  await scroll(-1);
  await frames(4);
  await scroll(null);
  await frames(4);
  assert.deepEqual(await box(), atEnd, 'the table settles once scrolled');
  assert.equal(atEnd.height, opened.height, 'the table keeps its height');
  assert.equal(atEnd.lastIndex, String(MANY + 1));
  assert.ok(Math.abs(atEnd.lastBottom - atEnd.bottom) <= 2, `the last row ends at ${atEnd.lastBottom} px, the view at ${atEnd.bottom} px`);
  assert.deepEqual(atEnd.headerTops, opened.headerTops, 'the header row stays at the top of the scrolled table');
  assert.ok(atEnd.headerTops.every((top) => top === 0), `the header cells lie ${atEnd.headerTops.join(', ')} px below the box's top`);
  await page.evaluate(() => { document.querySelector('.table-wrap').scrollTop = 0; });
  await page.locator('table.pages tbody tr[aria-rowindex="2"]').waitFor();

  await rows().first().focus();
  await page.keyboard.press('End');
  await page.waitForFunction((n) => document.activeElement?.getAttribute('aria-rowindex') === String(n + 1), MANY);
  assert.equal(await page.evaluate(() => document.activeElement.querySelector('td:nth-child(2)').textContent), String(MANY));
  await page.keyboard.press('PageUp');
  await page.keyboard.press('Home');
  await page.waitForFunction(() => document.activeElement?.getAttribute('aria-rowindex') === '2');
  await page.keyboard.press('Enter');
  await panel().getByRole('heading', { name: '1. kağıt' }).waitFor();
});

// A job comes from the list without its cells' measures; the panel fetches
// the page's whole record for its crops, and a correction stores the page
// with every measure its file had.
test('a correction on a job opened from the list keeps the measures of its page file', async () => {
  const job = (await callProgram(program, 'list_jobs')).find((j) => j.name === 'Tarayıcısız deneme');
  const record = join(jobsFolder(), job.id, 'sayfa-001.json');
  const before = readJson(record);
  const name = before.sheet.fields.find((field) => field.name === 'ad_soyad');
  const letter = name.cells.find((cell) => typeof cell.value === 'string');
  letter.status = 'multi';
  writeFileSync(record, JSON.stringify(before));
  const listed = await callProgram(program, 'open_job', { id: job.id, measures: false });
  const listedText = JSON.stringify(listed.pages);
  assert.ok(!listedText.includes('"scores"') && !listedText.includes('"region"'), 'the list carries no measures');
  assert.ok(listed.pages.every((p) => p.sheet.fields.every((f) => Array.isArray(f.values) && typeof f.statuses === 'string')),
    'the list gives each field\'s cells as columns');

  await page.reload();
  await page.getByRole('button', { name: 'Sınavlar' }).click();
  await page.locator('table.jobs tr', { hasText: 'Tarayıcısız deneme' }).getByRole('button', { name: 'Aç', exact: true }).click();
  // The text export sends the listed sheets back to the program, which reads them as stored ones.
  await page.getByRole('button', { name: 'Çıktı önizleme' }).click();
  const preview = page.getByRole('dialog', { name: 'Çıktı önizleme' });
  await preview.waitFor();
  const previewed = (await preview.locator('.preview-lines').allTextContents())
    .reduce((sum, text) => sum + text.split('\n').length - RULER.length, 0);
  assert.equal(previewed, listed.pages.filter((p) => p.sheet).length, 'a preview line for every listed sheet');
  await page.keyboard.press('Escape');
  await preview.waitFor({ state: 'detached' });
  await rows().first().click();
  const card = panel().getByRole('group', { name: `Ad soyad ${letter.index}. hane` });
  await card.locator('.cell-crop').waitFor();
  await card.getByRole('button', { name: letter.value, exact: true }).click();
  await card.waitFor({ state: 'detached' });
  const stored = () => readJson(record).sheet.fields.find((field) => field.name === 'ad_soyad').cells
    .find((cell) => cell.index === letter.index);
  for (let waited = 0; stored().status !== 'ok'; waited += 100) {
    assert.ok(waited < STEP_TIMEOUT_MS, 'the correction was not stored');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const after = readJson(record);
  assert.ok(after.edited.includes(`ad_soyad:${letter.index}`));
  const measures = (sheet) => sheet.fields.map((field) => field.cells.map((cell) => [field.name, cell.index, cell.scores, cell.region]));
  assert.deepEqual(measures(after.sheet), measures(before.sheet));
  assert.ok(after.sheet.fields.every((field) => field.cells.every((cell) => cell.scores.length > 0 && cell.region !== null)));
});

// What the next start leaves in a job whose import the program's end cut
// short (the program's own tests kill it for real): the job's first opening
// says so, with the sheets kept; the next opening says nothing.
test('a job whose last import stopped half way says so once when it is opened', async () => {
  const job = (await callProgram(program, 'list_jobs')).find((j) => j.name === 'Tarayıcısız deneme');
  const folder = join(jobsFolder(), job.id);
  const last = Math.max(...Object.keys(readJson(join(folder, 'islem.json')).pages).map(Number));
  writeFileSync(join(folder, 'yarida-kalan-oturum.json'),
    JSON.stringify({ source: 'import', started_at: 1741170420, first_page: last - 1 }));
  const open = async () => {
    await page.reload();
    await page.getByRole('button', { name: 'Sınavlar' }).click();
    await page.locator('table.jobs tr', { hasText: 'Tarayıcısız deneme' }).getByRole('button', { name: 'Aç', exact: true }).click();
    await rows().first().waitFor();
  };
  await open();
  await message().waitFor();
  assert.equal(await message().textContent(),
    'Bu sınavın son içe aktarması yarıda kaldı: 2 kağıt kaydedildi. Alınmayan dosyaları yeniden içe aktarabilirsiniz.');
  await assertAccessible(page, 'a job opened after an interrupted import');
  assert.ok(!existsSync(join(folder, 'yarida-kalan-oturum.json')), 'the program forgets it as it tells it');
  await open();
  assert.equal(await message().count(), 0, 'told once');
});
