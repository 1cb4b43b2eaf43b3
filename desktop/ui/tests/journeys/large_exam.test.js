// A teacher's large exams, in Chromium against the real program at 1366 x 768:
// a job of 2,000 sheets of the 160-question form is previewed and saved as
// one text file; a key typed quickly in one booklet after another on a job
// of 1,000 pages keeps every letter in its booklet, while the results follow
// it off the interaction; the evaluation opens on
// the form that holds most pages; fast arrow keys on the review panel's form
// choice leave the page read with the form reached last; the report card
// opens from the keyboard. Every screen is checked by axe-core in both
// colour schemes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { callProgram, chooseFileInPage, startJourney } from '../browser/harness.js';
import { assertAccessible, assertModalKeyboard } from '../browser/accessibility.js';
import { RULER } from '../../src/text_export.js';

// Each wait of a step ends here at the latest.
const STEP_TIMEOUT_MS = 120000;
const LAPTOP = { width: 1366, height: 768 };
const IMPORT_POLL_MS = 200;
const WIDE_PAGES = 2000;
const TYPED_PAGES = 1000;
// About six keys a second, as a teacher types a key from a sheet.
const KEY_GAP_MS = 160;
// A folder only the listing of the journey's own folder shows.
const MARKER = 'isaret-klasoru';

let program;
let browser;
let page;
let sheets;

const jobsFolder = () => join(program.dataDir, 'taramalar');
const readJson = (path) => JSON.parse(readFileSync(path, 'utf8'));
const message = () => page.locator('.msg');
const panel = () => page.getByRole('complementary', { name: 'Kağıt kontrolü' });
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

before(async () => {
  ({ program, browser, page } = await startJourney({ timeout: STEP_TIMEOUT_MS, open: false }));
  sheets = join(program.home, 'kagitlar');
  execFileSync(process.env.KAVRIN_JOURNEY_SHEETS, [sheets]);
  mkdirSync(join(sheets, MARKER));
  await page.setViewportSize(LAPTOP);
  await page.goto(program.launch.boot);
});

after(async () => {
  await browser?.close();
  const end = await program?.stop();
  assert.deepEqual(end, { code: 0, signal: null });
});

// Imports `files` of the sheets' folder into a new job; its summary once its run is recorded.
async function importJob(files, name) {
  const started = await callProgram(program, 'import_images',
    { paths: files.map((file) => join(sheets, file)), form: null, append: null, name });
  for (const deadline = Date.now() + STEP_TIMEOUT_MS; Date.now() < deadline; await pause(IMPORT_POLL_MS)) {
    const job = (await callProgram(program, 'list_jobs')).find((j) => j.id === started.id);
    if (job && job.runs >= 1) return job;
  }
  throw new Error('the import did not end in time');
}

// The job grown to `count` pages on disk: the record of page `from` copied to
// every new page number (`formOf(n)` may name another form for one of them).
// The page only reads records, so the pages may share one image.
function growJob(job, count, { from = 1, formOf = () => null } = {}) {
  const folder = join(jobsFolder(), job.id);
  const name = (n) => `sayfa-${String(n).padStart(3, '0')}.json`;
  const record = readJson(join(folder, name(from)));
  const meta = readJson(join(folder, 'islem.json'));
  const brief = meta.pages[String(from)];
  for (let n = 1; n <= count; n += 1) {
    const form = formOf(n) ?? record.form;
    writeFileSync(join(folder, name(n)), JSON.stringify({ ...record, page: n, form }));
    meta.pages[String(n)] = { ...brief, form };
  }
  writeFileSync(join(folder, 'islem.json'), JSON.stringify(meta));
}

async function openJob(name, tab = 'Aç') {
  await page.reload();
  await page.getByRole('button', { name: 'Sınavlar' }).click();
  await page.locator('table.jobs tr', { hasText: name }).getByRole('button', { name: tab, exact: true }).click();
}

test('a job of 2,000 sheets of the 160-question form is previewed and saved as one text file', async () => {
  const job = await importJob(['genis-1.jpg'], 'Büyük deneme');
  const record = readJson(join(jobsFolder(), job.id, 'sayfa-001.json'));
  assert.equal(record.form, 'kavrin-160');
  growJob(job, WIDE_PAGES);
  // The sheets would not fit in one call: the page names the stored pages.
  const line = (await callProgram(program, 'preview_lines', { form: 'kavrin-160', sheets: [record.sheet], profile: 0 }))[0];

  await openJob('Büyük deneme');
  await page.locator('table.pages tbody tr[data-key]').first().waitFor();
  await page.getByRole('button', { name: 'Çıktı önizleme' }).click();
  const preview = page.getByRole('dialog', { name: 'Çıktı önizleme' });
  await preview.waitFor();
  const shown = (await preview.locator('.preview-lines').textContent()).split('\n').slice(RULER.length);
  assert.equal(shown.length, WIDE_PAGES);
  assert.ok(shown.every((text) => text === line.trimEnd()), 'every previewed line is the sheet\'s');
  await assertAccessible(page, 'the preview of 2,000 lines', '.preview-dialog');
  await page.keyboard.press('Escape');
  await preview.waitFor({ state: 'detached' });

  await page.getByRole('button', { name: 'TXT olarak kaydet' }).click();
  const question = page.getByRole('alertdialog').filter({ hasText: 'hücre hâlâ kontrol bekliyor' });
  const chooser = page.locator('.file-dialog');
  await Promise.race([question.waitFor().catch(() => {}), chooser.waitFor().catch(() => {})]);
  if (await question.isVisible()) await question.getByRole('button', { name: 'Kaydet' }).click();
  await chooseFileInPage(page, sheets, 'buyuk.txt', { marker: MARKER, save: true, timeout: STEP_TIMEOUT_MS });
  await message().filter({ hasText: `${WIDE_PAGES} satır kaydedildi` }).waitFor();
  assert.doesNotMatch(await message().textContent(), /bağlantı/);

  // The file holds the export's exact bytes: the one sheet's export, once per page.
  const single = join(sheets, 'tek.txt');
  await callProgram(program, 'export_txt', { form: 'kavrin-160', sheets: [record.sheet], path: single, profile: 0 });
  assert.ok(readFileSync(join(sheets, 'buyuk.txt')).equals(Buffer.concat(Array(WIDE_PAGES).fill(readFileSync(single)))));

  // A call over the program's bound is refused in Turkish; the page keeps its connection.
  const refusal = await page.evaluate(async (count) => {
    const { call } = await import('/assets/host.js');
    const sheet = { threshold: 1, marks_found: 0, millis: 0, fields: [{ name: 'x', kind: 'columns', cells: [] }] };
    const padded = { ...sheet, note: 'x'.repeat(4096) };
    try {
      await call('preview_lines', { form: 'kavrin-160', sheets: Array(count).fill(padded) });
      return 'kabul edildi';
    } catch (error) {
      return String(error);
    }
  }, 3000);
  assert.match(refusal, /^Programa gönderilen istek çok büyük \(\d+,\d MB; bir istek en çok 8 MB olabilir\)\. İşlem yapılmadı\.$/);
  assert.ok(Array.isArray(await page.evaluate(async () => (await import('/assets/host.js')).call('list_jobs'))));
});

// The key editor's inputs of the 40-question form, by booklet.
const keyInput = (booklet) => page.getByLabel(`${booklet} kitapçığı 1. ders anahtarı`);

test('a key typed quickly in one booklet after another keeps every letter in its booklet', async () => {
  const job = await importJob(['kagit-1.jpg'], 'Bin kağıt');
  growJob(job, TYPED_PAGES);
  await openJob('Bin kağıt', 'Sonuçlar');
  await keyInput('A').waitFor();

  const typed = [['A', 'ABCDE'], ['B', 'EDCBA'], ['C', 'CCDDA'], ['A', 'BB'], ['D', 'ABABA'], ['B', 'E']];
  const want = {};
  for (const [booklet, letters] of typed) {
    // Clicked without waiting for what the last letters set off.
    await keyInput(booklet).click({ noWaitAfter: true });
    await page.keyboard.press('End');
    await page.keyboard.type(letters, { delay: KEY_GAP_MS });
    want[booklet] = (want[booklet] ?? '') + letters;
  }
  for (const [booklet, text] of Object.entries(want)) assert.equal(await keyInput(booklet).inputValue(), text, booklet);
  const keyFile = join(jobsFolder(), job.id, 'anahtar.json');
  const stored = () => { try { return readJson(keyFile).forms?.['kavrin-40'] ?? {}; } catch { return {}; } };
  const storedTexts = () => Object.fromEntries(Object.entries(stored()).map(([b, fields]) => [b, fields.ders1]));
  for (let waited = 0; JSON.stringify(storedTexts()) !== JSON.stringify(want); waited += 100) {
    assert.ok(waited < STEP_TIMEOUT_MS, `the key on disk: ${JSON.stringify(storedTexts())}`);
    await pause(100);
  }
  // The results follow the typed key once typing pauses: every sheet scored
  // off the interaction, the rows in view drawn, the line that said so
  // emptied and the exports offered; the key's summary follows it on disk.
  await page.locator(`table.results[aria-rowcount="${TYPED_PAGES + 1}"]`).waitFor();
  await page.locator('.results-state:empty').waitFor({ state: 'attached' });
  assert.equal(await page.getByRole('button', { name: 'Excel\'e aktar (CSV)' }).isEnabled(), true);
  for (let waited = 0; readJson(keyFile).summary?.students !== TYPED_PAGES; waited += 100) {
    assert.ok(waited < STEP_TIMEOUT_MS, `the summary on disk: ${JSON.stringify(readJson(keyFile).summary)}`);
    await pause(100);
  }
  const drawn = await page.locator('table.results tbody tr[data-key]').count();
  assert.ok(drawn > 0 && drawn < TYPED_PAGES / 2, `${drawn} of ${TYPED_PAGES} result rows are drawn`);
  await assertAccessible(page, 'the results of 1,000 pages');
});

test('the report card opens and closes from the keyboard', async () => {
  const button = page.getByRole('button', { name: /^Karne: / }).first();
  // Tab goes from one result's card to the next, past the rows drawn first.
  const TABS = 60;
  await button.focus();
  for (let i = 0; i < TABS; i += 1) await page.keyboard.press('Tab');
  const reached = await page.evaluate(() => Number(document.activeElement.closest('tr')?.getAttribute('aria-rowindex')));
  assert.equal(reached, TABS + 2, 'the focus is on the card button of the row Tab reached');
  // The first result's card, back at the table's top.
  await page.evaluate(() => document.querySelector('table.results').scrollIntoView());
  const firstCard = page.locator('table.results tr[aria-rowindex="2"]').getByRole('button', { name: /^Karne: / });
  await firstCard.focus();
  await page.keyboard.press('Enter');
  const card = page.getByRole('dialog', { name: 'Karne' });
  await assertModalKeyboard(page, card, { opener: firstCard });
  await firstCard.focus();
  await page.keyboard.press('Enter');
  await card.waitFor();
  await assertAccessible(page, 'the report card', '.card-window');
  await page.keyboard.press('Escape');
  await card.waitFor({ state: 'detached' });
});

test('the evaluation opens on the form that holds most of the job\'s pages', async () => {
  const info = await callProgram(program, 'app_info');
  const answered = info.forms.filter((form) => form.fields.some((field) => field.kind === 'answers'));
  // The form installed first that is not the exam's: what a misidentified sheet names.
  const other = answered.find((form) => form.id !== 'kavrin-40');
  assert.ok(answered.indexOf(other) < answered.findIndex((form) => form.id === 'kavrin-40'),
    'the other form comes first in the installed order');
  const job = await importJob(['kagit-2.jpg'], 'Karışık tanınan');
  growJob(job, 30, { formOf: (n) => (n === 7 ? other.id : null) });
  await openJob('Karışık tanınan', 'Sonuçlar');
  await keyInput('A').waitFor();
  await assertAccessible(page, 'the evaluation with its key editor');
  assert.equal(await page.locator('.evaluation .settings-row select').first().inputValue(), 'kavrin-40');
  assert.deepEqual(await page.locator('.evaluation .settings-row select').first().locator('option').allTextContents(),
    [info.forms.find((form) => form.id === 'kavrin-40').name, other.name], 'the majority form is offered first');
  for (const booklet of ['A', 'B', 'C', 'D']) await keyInput(booklet).fill('ABCDE');
  await page.locator('table.results tbody tr').nth(28).waitFor();
  await assertAccessible(page, 'the results with their sections');
});

test('fast arrow keys on the review panel\'s form choice leave the page read with the form reached last', async () => {
  const job = await importJob(['kagit-3.jpg'], 'Form seçimi');
  await openJob('Form seçimi');
  await page.locator('table.pages tbody tr[data-key]').first().click();
  const choice = panel().getByRole('combobox', { name: 'Form' });
  await choice.waitFor();
  await assertAccessible(page, 'the review panel', '.review');
  const options = await choice.locator('option:not([disabled])').evaluateAll((list) => list.map((o) => o.value));
  const record = () => readJson(join(jobsFolder(), job.id, 'sayfa-001.json'));
  for (const [keys, gap] of [[3, 100], [2, 40], [4, 250]]) {
    const from = await choice.inputValue();
    await choice.focus();
    for (let i = 0; i < keys; i += 1) {
      await page.keyboard.press('ArrowDown');
      await pause(gap);
    }
    const reached = options[Math.min(options.indexOf(from) + keys, options.length - 1)];
    assert.equal(await choice.inputValue(), reached, 'the list shows the form reached');
    for (let waited = 0; record().form !== reached || (await choice.getAttribute('aria-busy')) === 'true'; waited += 100) {
      assert.ok(waited < STEP_TIMEOUT_MS, `the page was read with ${record().form}, not ${reached}`);
      await pause(100);
    }
    // Nothing read late comes after it.
    await pause(1500);
    assert.equal(record().form, reached);
    assert.equal(await choice.inputValue(), reached);
    // Back to the first form, with the mouse, for the next round.
    await choice.selectOption(options[0]);
    for (let waited = 0; record().form !== options[0]; waited += 100) {
      assert.ok(waited < STEP_TIMEOUT_MS, 'a choice by mouse is read at once');
      await pause(100);
    }
  }
  assert.deepEqual(readdirSync(join(jobsFolder(), job.id)).filter((f) => f.endsWith('.json')).sort(), ['islem.json', 'sayfa-001.json']);
});
