// The details a teacher meets on a laptop, in Chromium against the real
// program: a scan with a scanner that does not answer says so before it asks
// for the exam's name and keeps the name for the next try; in the window a
// window manager gives on a 1366 x 768 screen (1280 x 680) the scan screen
// with the review panel open cuts nothing needed and scrolls nothing
// sideways; the questions before a delete show a destructive button and keep
// the focus on the safe choice; the folder chooser tells a folder of files
// from an empty one; the answer-key box shows a whole key line; the history
// search finds names without their Turkish letters. Every screen and dialog
// is checked by axe-core in both colour schemes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { callProgram, chooseFileInPage, startJourney } from '../browser/harness.js';
import { assertAccessible } from '../browser/accessibility.js';

const STEP_TIMEOUT_MS = 30000;
const LAPTOP = { width: 1366, height: 768 };
// The inner size a window manager gives the window on that screen.
const LAPTOP_WINDOW = { width: 1280, height: 680 };
const JOB_NAME = 'Tomarı deneme';
// A folder only the listing of the sheets' folder shows.
const MARKER = 'isaret-klasoru';
// The answer key of the 40 questions, one line.
const KEY_LINE = 'ABCDE'.repeat(8);

let program;
let browser;
let page;
let sheets;

const rows = () => page.locator('table.pages tbody tr[data-key]');
const panel = () => page.getByRole('complementary', { name: 'Kağıt kontrolü' });
const picker = () => page.getByRole('dialog', { name: 'Hangi sınav?' });
const message = () => page.locator('.msg-bar .msg');

before(async () => {
  ({ program, browser, page } = await startJourney({ timeout: STEP_TIMEOUT_MS, open: false }));
  sheets = join(program.home, 'kagitlar');
  execFileSync(process.env.KAVRIN_JOURNEY_SHEETS, [sheets]);
  // A page that cannot be read: the first part of a sheet's file.
  writeFileSync(join(sheets, 'yarim.jpg'), readFileSync(join(sheets, 'kagit-2.jpg')).subarray(0, 4000));
  mkdirSync(join(sheets, MARKER));
  await page.setViewportSize(LAPTOP);
  await page.goto(program.launch.boot);
});

after(async () => {
  await browser?.close();
  const end = await program?.stop();
  assert.deepEqual(end, { code: 0, signal: null });
});

test('a scanner that does not answer is named before the exam, and the typed name waits for the next try', async () => {
  // The saved scanner listens nowhere: the card says so.
  await page.locator('.scanner-state', { hasText: 'Yanıt vermiyor' }).waitFor();
  await page.getByRole('button', { name: 'Tara', exact: true }).click();
  const note = picker().locator('.msg.warn');
  await note.waitFor();
  assert.match(await note.textContent(), /^Yazıcı yanıt vermiyor/);
  const field = picker().getByLabel('Sınav adı');
  // Said before the question, and told to a screen reader with the field.
  assert.ok(await note.evaluate((node, input) => Boolean(node.compareDocumentPosition(input) & Node.DOCUMENT_POSITION_FOLLOWING),
    await field.elementHandle()), 'the note comes before the name');
  assert.equal(await field.getAttribute('aria-describedby'), await note.getAttribute('id'));
  await assertAccessible(page, 'the job question with a silent scanner', '.dialog-card');

  await field.fill(JOB_NAME);
  await field.press('Enter');
  await page.locator('.msg.error').waitFor();
  await page.getByRole('button', { name: 'Tara', exact: true }).click();
  assert.equal(await picker().getByLabel('Sınav adı').inputValue(), JOB_NAME, 'the name is kept');
  await page.keyboard.press('Escape');
  await picker().waitFor({ state: 'detached' });

  // An import asks for no scanner: no note.
  await page.getByRole('button', { name: 'Dosyadan içe aktar (PDF, JPG, PNG)' }).click();
  const chooser = page.getByRole('dialog', { name: 'Dosya seç' });
  await chooser.locator('.dialog-entries li').first().waitFor();
  await chooser.getByLabel('Klasör').fill(sheets);
  await chooser.getByLabel('Klasör').press('Enter');
  await chooser.getByRole('button', { name: `${MARKER}/` }).waitFor();
  for (const name of ['kagit-1.jpg', 'kagit-2.jpg', 'kagit-3.jpg', 'tekrar.jpg', 'yarim.jpg']) {
    await chooser.getByRole('button', { name }).click();
  }
  await chooser.getByRole('button', { name: 'Aç' }).click();
  await picker().waitFor();
  assert.equal(await picker().locator('.msg.warn').count(), 0, 'an import says nothing of the scanner');
  assert.equal(await picker().getByLabel('Sınav adı').inputValue(), JOB_NAME, 'the name is still there');
  await picker().getByLabel('Sınav adı').press('Enter');
  await message().filter({ hasText: 'kağıt okundu' }).waitFor();
  assert.equal(await rows().count(), 5);
});

test('in a 1280 x 680 window the review panel leaves every column readable and nothing scrolls sideways', async () => {
  await page.setViewportSize(LAPTOP_WINDOW);
  await rows().first().click();
  await panel().waitFor();
  // The toolbar holds the three badges of the job.
  const badges = page.locator('.toolbar .badge');
  assert.equal(await badges.count(), 3, await page.locator('.toolbar').textContent());
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    const layout = await page.evaluate(() => {
      const wrap = document.querySelector('.table-wrap');
      const main = document.querySelector('.main');
      const toolbar = document.querySelector('.toolbar');
      const cut = (node) => node.scrollWidth > node.clientWidth + 1;
      const headers = [...document.querySelectorAll('table.pages th')];
      const states = [...document.querySelectorAll('table.pages td .badge')];
      const items = [...toolbar.querySelectorAll('.toolbar-left > *, .export-controls > *')]
        .filter((node) => node.getClientRects().length > 0);
      const middles = items.map((node) => node.getBoundingClientRect().top + node.getBoundingClientRect().height / 2);
      return {
        table: wrap.scrollWidth - wrap.clientWidth,
        main: main.scrollWidth - main.clientWidth,
        page: document.documentElement.scrollWidth - window.innerWidth,
        cutHeaders: headers.filter(cut).map((node) => node.textContent),
        cutWithoutHint: [...headers, ...states].filter((node) => cut(node) && !node.title).map((node) => node.textContent),
        cutBadges: [...toolbar.querySelectorAll('.badge')].filter(cut).map((node) => node.textContent),
        // Every item of one line shares its middle (the toolbar centres them).
        toolbarSpread: Math.max(...middles) - Math.min(...middles),
        toolbarInside: toolbar.getBoundingClientRect().right <= main.getBoundingClientRect().right,
        nameWidth: document.querySelector('table.pages tbody tr[data-key] td:nth-child(3)').getBoundingClientRect().width,
        tableRight: wrap.getBoundingClientRect().right,
        panelLeft: document.querySelector('.review').getBoundingClientRect().left,
        windowFits: document.documentElement.scrollHeight <= window.innerHeight,
      };
    });
    assert.equal(layout.table, 0, `${scheme}: the table does not scroll sideways`);
    assert.equal(layout.main, 0, `${scheme}: the main area does not scroll sideways`);
    assert.ok(layout.page <= 0, `${scheme}: the page does not scroll sideways`);
    // The short headings of the columns a teacher reads are whole; a longer
    // heading or state is cut only with its whole text as its hint.
    for (const heading of ['#', 'Ad soyad', 'Form', 'Durum']) {
      assert.ok(!layout.cutHeaders.includes(heading), `${scheme}: "${heading}" is whole (cut: ${layout.cutHeaders})`);
    }
    assert.deepEqual(layout.cutWithoutHint, [], `${scheme}: a cut text has its hint`);
    assert.deepEqual(layout.cutBadges, [], `${scheme}: every badge is whole`);
    assert.ok(layout.toolbarSpread <= 2, `${scheme}: the toolbar keeps one line (its items' middles ${layout.toolbarSpread} px apart)`);
    assert.ok(layout.toolbarInside, `${scheme}: the toolbar ends inside the main area`);
    assert.ok(layout.nameWidth >= 100, `${scheme}: the name column is ${layout.nameWidth} px wide`);
    assert.ok(layout.tableRight <= layout.panelLeft, `${scheme}: the table ends before the panel`);
    assert.ok(layout.windowFits, `${scheme}: the page needs no scrolling of its own`);
  }
  await page.emulateMedia({ colorScheme: 'light' });
  await assertAccessible(page, 'the scan screen with the review panel in a 1280 x 680 window');
  await page.setViewportSize(LAPTOP);
});

// The button that deletes: the style of a destructive action, not the
// primary one, and the safe choice with the focus, so that Enter keeps.
async function expectDestructiveQuestion(question) {
  await question.waitFor();
  const remove = question.getByRole('button', { name: 'Sil', exact: true });
  const keep = question.getByRole('button', { name: 'Vazgeç' });
  await page.waitForFunction((node) => document.activeElement === node, await keep.elementHandle());
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    const colours = await remove.evaluate((node) => {
      const probe = document.createElement('button');
      probe.className = 'btn primary';
      document.body.append(probe);
      const primary = getComputedStyle(probe).backgroundColor;
      probe.remove();
      const root = getComputedStyle(document.documentElement);
      return { own: getComputedStyle(node).backgroundColor, primary, danger: root.getPropertyValue('--err').trim() };
    });
    assert.notEqual(colours.own, colours.primary, `${scheme}: the delete button is not the primary colour`);
    const [r, g, b] = colours.own.match(/\d+/g).map(Number);
    assert.ok(r > g && r > b, `${scheme}: the delete button is red (${colours.own}, --err ${colours.danger})`);
  }
  await page.emulateMedia({ colorScheme: 'light' });
  await assertAccessible(page, `the question "${await question.getAttribute('aria-label')}"`, '.dialog-card');
  await page.keyboard.press('Enter');
  await question.waitFor({ state: 'detached' });
}

test('the questions before a delete show a destructive button and Enter keeps what they would delete', async () => {
  const count = await rows().count();
  await panel().getByRole('button', { name: 'Bu kağıdı sil' }).click();
  await expectDestructiveQuestion(page.getByRole('alertdialog', { name: 'Kağıt sil' }));
  assert.equal(await rows().count(), count, 'Enter deleted no page');

  await page.getByRole('button', { name: 'Sınavlar' }).click();
  await page.locator('table.jobs tr', { hasText: JOB_NAME }).getByRole('button', { name: 'Sil', exact: true }).click();
  await expectDestructiveQuestion(page.getByRole('alertdialog', { name: 'Sınavı sil' }));
  assert.ok((await callProgram(program, 'list_jobs')).some((job) => job.name === JOB_NAME), 'Enter deleted no exam');
});

test('the history search finds a name without its Turkish letters', async () => {
  const search = page.getByLabel('Sınav ara');
  const cases = [['tomari', 1], ['TOMARI DENEME', 1], ['Tomarı', 1], ['tomarı yok', 0]];
  for (const [typed, found] of cases) {
    await search.fill(typed);
    await page.waitForFunction((n) => document.querySelectorAll('table.jobs tbody tr').length === n, found);
  }
  await search.fill('tomari');
  await page.locator('table.jobs tbody tr', { hasText: JOB_NAME }).waitFor();
  await assertAccessible(page, 'the history searched without Turkish letters');
  await search.fill('');
});

test('the folder chooser tells a folder of files without sub-folders from an empty one', async () => {
  const onlyFiles = join(program.home, 'yalniz-dosyalar');
  mkdirSync(onlyFiles);
  writeFileSync(join(onlyFiles, 'liste.txt'), 'dosya');
  const empty = join(program.home, 'bos');
  mkdirSync(empty);
  // A folder is asked for as an export into a folder asks for it.
  await page.evaluate(() => {
    window.folderChosen = import('/assets/host.js').then(({ dialog }) => dialog.open({ directory: true, title: 'Klasör seç' }));
  });
  const chooser = page.getByRole('dialog', { name: 'Klasör seç' });
  await chooser.locator('.dialog-entries li').first().waitFor();
  const cases = [[onlyFiles, 'Bu klasörde alt klasör yok.'], [empty, 'Bu klasör boş.']];
  for (const [folder, text] of cases) {
    await chooser.getByLabel('Klasör').fill(folder);
    await chooser.getByRole('button', { name: 'Git', exact: true }).click();
    await chooser.locator('.dialog-entries li', { hasText: text }).waitFor();
    assert.equal(await chooser.locator('.dialog-entries li').count(), 1, folder);
  }
  await assertAccessible(page, 'the folder chooser', '.dialog-card');
  await chooser.getByRole('button', { name: 'İptal' }).click();
  assert.equal(await page.evaluate(() => window.folderChosen), null);
  assert.deepEqual(readdirSync(empty), []);
});

test('the answer-key box shows a whole key line of 40 questions', async () => {
  await page.locator('table.jobs tr', { hasText: JOB_NAME }).getByRole('button', { name: 'Sonuçlar' }).click();
  await page.getByText('Cevap anahtarı', { exact: true }).waitFor();
  const box = page.getByLabel('A kitapçığı 1. ders anahtarı');
  await box.fill(KEY_LINE);
  assert.equal(await box.inputValue(), KEY_LINE);
  // The whole line is in view without moving the caret: the start stays shown.
  await box.evaluate((node) => { node.setSelectionRange(0, 0); node.scrollLeft = 0; });
  const fits = await box.evaluate((node) => ({ scroll: node.scrollWidth, client: node.clientWidth }));
  assert.ok(fits.scroll <= fits.client, `the box shows ${fits.client} of ${fits.scroll} px of the key`);
  await assertAccessible(page, 'the answer key with a whole line');
});
