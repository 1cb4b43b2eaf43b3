// A teacher's road from read sheets to results, in Chromium against the real
// program: the answer key typed per booklet, every score and rank checked
// against what this test computes from the sheets' truth, "anahtar.json" on
// disk, the CSV file, the text export and its preview, an export of two
// forms into one folder, and the printouts as PDF pages.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { keyedAddress, startJourney } from '../browser/harness.js';

const SHEETS_TOOL = process.env.KAVRIN_EVALUATION_SHEETS;
const WAIT_MS = 20000;  // deadline of every wait on the screen or the program
// A4 in CSS pixels (96 per inch), the size at which the blank sheet is drawn for comparison.
const A4_CSS_PX = { width: 794, height: 1123 };
const FORM = 'kavrin-40';
const JOB_NAME = '9/A: Deneme 1';
// The key typed per booklet: "*" cancels question 5, "-" leaves question 40 unscored.
const KEYS = { A: `ABCD*${'EABCD'.repeat(6)}ABCD-`, B: `${'EDCBA'.repeat(7)}EDCBA`.slice(0, 40) };

let program;
let browser;
let page;
let sheetsDir;
let truth;
let dataDir;

before(async () => {
  ({ program, browser, page } = await startJourney({ timeout: WAIT_MS }));
  dataDir = program.dataDir;
  sheetsDir = join(program.home, 'kagitlar');
  execFileSync(SHEETS_TOOL, [sheetsDir]);
  truth = JSON.parse(readFileSync(join(sheetsDir, 'dogru.json'), 'utf8'));
});

after(async () => {
  await browser?.close();
  await program?.stop();
});

// ---- what the sheets must give, computed from their truth alone

const cellsOf = (sheet, name) => sheet.fields[name] ?? [];
const textOf = (sheet, name) =>
  cellsOf(sheet, name).map((c) => (c.status === 'multi' ? '*' : c.value ?? ' ')).join('').trimEnd();
const round = (x) => Math.round(x * 100) / 100;

function expectedResults() {
  const results = truth.map((sheet, i) => {
    const booklet = textOf(sheet, 'kitapcik').trim();
    let d = 0;
    let y = 0;
    let b = 0;
    [...KEYS[booklet]].forEach((k, p) => {
      if (k === '-') return;
      const cell = cellsOf(sheet, 'ders1').find((c) => c.index === p + 1);
      if (k === '*' || (cell?.status === 'ok' && cell.value === k)) d += 1;
      else if (cell?.status === 'multi' || cell?.status === 'ok') y += 1;
      else b += 1;
    });
    const net = round(d - y / 4);
    const klass = [textOf(sheet, 'sinif').trim(), textOf(sheet, 'sube').trim()].filter((t) => t).join('/');
    return { page: i + 1, name: textOf(sheet, 'ad_soyad').trim(), number: textOf(sheet, 'ogrenci_no').trim(),
      klass, booklet, d, y, b, net, puan: round((Math.max(0, net) / (d + y + b)) * 100) };
  });
  const ranked = [...results].sort((p, q) => q.puan - p.puan || q.net - p.net || p.page - q.page);
  const rank = (list, set) => {
    let n = 0;
    list.forEach((r, i) => {
      const before = list[i - 1];
      if (!before || before.puan !== r.puan || before.net !== r.net) n = i + 1;
      set(r, n);
    });
  };
  rank(ranked, (r, n) => { r.rank = n; });
  for (const klass of new Set(ranked.map((r) => r.klass).filter((k) => k))) {
    rank(ranked.filter((r) => r.klass === klass), (r, n) => { r.classRank = n; });
  }
  return ranked;
}

const turkish = (x) => new Intl.NumberFormat('tr-TR', { maximumFractionDigits: 2, useGrouping: false }).format(x);

// ---- the road through the page

const message = () => page.locator('.msg');

// Imports sheet files through the scan screen's file choice; a new exam is named in the picker.
async function importThroughPage(files, newName) {
  await page.getByRole('button', { name: 'Dosyadan içe aktar (PDF, JPG, PNG)' }).click();
  const chooser = page.getByRole('dialog', { name: 'Dosya seç' });
  await chooser.locator('.dialog-entries li').first().waitFor();
  await chooser.getByLabel('Klasör').fill(sheetsDir);
  await chooser.getByRole('button', { name: 'Git', exact: true }).click();
  for (const name of files) await chooser.getByRole('button', { name, exact: true }).click();
  await chooser.getByRole('button', { name: 'Aç' }).click();
  if (newName) {
    const picker = page.getByRole('dialog', { name: 'Hangi sınav?' });
    await picker.getByLabel('Sınav adı').fill(newName);
    await picker.getByLabel('Sınav adı').press('Enter');
  }
  await message().filter({ hasText: `${files.length} kağıt okundu` }).waitFor();
}

const onlyJobId = () => readdirSync(join(dataDir, 'taramalar'))[0];
const showTab = (name) => page.getByRole('tab', { name }).click();

// Opens the exam's results from the history, as a teacher coming back to it does.
async function openResultsFromHistory() {
  await page.getByRole('button', { name: 'Sınavlar' }).click();
  await page.locator('table.jobs').getByRole('button', { name: 'Sonuçlar' }).click();
}

async function typeKeys() {
  for (const [booklet, text] of Object.entries(KEYS)) {
    await page.getByLabel(`${booklet} kitapçığı 1. ders anahtarı`).fill(text);
  }
}

async function waitForFile(path, accept) {
  const deadline = Date.now() + WAIT_MS;
  for (;;) {
    try {
      const bytes = readFileSync(path);
      if (accept(bytes)) return bytes;
    } catch {
      // not written yet
    }
    if (Date.now() > deadline) throw new Error(`${path} was not written in time`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The page's own save dialog: the proposed name, then "Kaydet".
async function acceptSaveDialog(expectedName) {
  const card = page.getByRole('dialog', { name: 'Kaydet' });
  await card.locator('.dialog-entries li').first().waitFor();  // the folder is listed: the dialog can accept
  assert.equal(await card.getByLabel('Dosya adı').inputValue(), expectedName);
  await card.getByRole('button', { name: 'Kaydet' }).click();
}

async function printedPdf(action, name) {
  await page.evaluate(() => {
    window.printed = 0;
    window.print = () => { window.printed += 1; };
  });
  await action();
  await page.waitForFunction(() => window.printed === 1);
  await page.emulateMedia({ media: 'print' });
  const path = join(program.home, name);
  await page.pdf({ path, preferCSSPageSize: true });
  await page.emulateMedia({ media: 'screen' });
  return path;
}

const pdfInfo = (path) => execFileSync('pdfinfo', [path], { encoding: 'utf8' });

// The first dark pixel's column and row on a page rastered in gray at `dpi`.
function firstInk(pdfPath, dpi) {
  const pgm = execFileSync('pdftoppm', ['-f', '1', '-l', '1', '-r', String(dpi), '-gray', pdfPath]);
  const header = pgm.toString('latin1', 0, 40).match(/^P5\s+(\d+)\s+(\d+)\s+255\s/);
  const [width, height] = [Number(header[1]), Number(header[2])];
  const pixels = pgm.subarray(header[0].length);
  let left = width;
  let top = height;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      if (pixels[y * width + x] < 128) {
        left = Math.min(left, x);
        top = Math.min(top, y);
      }
    }
  }
  return { left, top, width, height };
}

let jobId;
let expected;

test('the key typed per booklet scores every sheet as its truth says', async () => {
  await importThroughPage(truth.map((s) => s.file), JOB_NAME);
  jobId = onlyJobId();
  await showTab('Değerlendirme');
  await page.getByText('Cevap anahtarı', { exact: true }).waitFor();
  await typeKeys();

  expected = expectedResults();
  const rows = page.locator('table.results tbody tr');
  await page.waitForFunction((n) => document.querySelectorAll('table.results tbody tr').length === n, expected.length);
  for (const [i, r] of expected.entries()) {
    const cells = rows.nth(i).locator('td');
    assert.equal(await cells.nth(0).textContent(), String(r.rank), `rank of ${r.name}`);
    assert.equal(await cells.nth(1).locator('strong').textContent(), r.name);
    assert.equal(await cells.nth(3).textContent(), turkish(r.net), `net of ${r.name}`);
    assert.equal((await cells.nth(4).textContent()).trim(), turkish(r.puan), `score of ${r.name}`);
    assert.match(await cells.nth(2).textContent(), new RegExp(`${r.d}/${r.y}/${r.b}$`));
  }
});

test('"anahtar.json" holds the key with sorted members and the summary', async () => {
  const path = join(dataDir, 'taramalar', jobId, 'anahtar.json');
  const bytes = await waitForFile(path, (b) => b.includes('"B"') && b.includes('"students"'));
  const stored = JSON.parse(bytes.toString('utf8'));
  const sortedEverywhere = (value) => {
    if (Array.isArray(value)) return value.every(sortedEverywhere);
    if (value === null || typeof value !== 'object') return true;
    const names = Object.keys(value);
    const bytesOf = (n) => Buffer.from(n, 'utf8');
    return names.every((n, i) => i === 0 || Buffer.compare(bytesOf(names[i - 1]), bytesOf(n)) < 0)
      && Object.values(value).every(sortedEverywhere);
  };
  assert.ok(sortedEverywhere(JSON.parse(bytes.toString('utf8'))), 'members in ascending order');
  const textOrder = [...bytes.toString('utf8').matchAll(/^ {2}"(\w+)":/gm)].map((m) => m[1]);
  assert.deepEqual(textOrder, ['forms', 'keySheets', 'penalty', 'scale', 'summary']);
  assert.deepEqual(stored.forms, { [FORM]: { A: { ders1: KEYS.A.replace('-', ' ') }, B: { ders1: KEYS.B } } });
  const puans = expected.map((r) => r.puan);
  assert.deepEqual(stored.summary, {
    avg_net: round(expected.reduce((s, r) => s + r.net, 0) / expected.length),
    avg_puan: round(puans.reduce((s, p) => s + p, 0) / puans.length),
    scale: 100,
    students: expected.length,
    top_puan: Math.max(...puans),
  });
});

test('the results as a CSV file', async () => {
  await page.getByRole('button', { name: "Excel'e aktar (CSV)" }).click();
  await acceptSaveDialog(`9-A- Deneme 1-${FORM}-sonuc.csv`);
  const path = join(program.home, `9-A- Deneme 1-${FORM}-sonuc.csv`);
  const bytes = await waitForFile(path, (b) => b.length > 0);
  const comma = (x) => String(x).replace('.', ',');
  const lines = [
    'Sıra;Sınıf sırası;Ad soyad;Numara;Sınıf/Şube;Kitapçık;1. ders D;1. ders Y;1. ders B;1. ders Net;Toplam net;Puan (100 üzerinden);Not',
    ...expected.map((r) => [r.rank, r.classRank ?? '', r.name, r.number, r.klass, r.booklet, r.d, r.y, r.b,
      comma(r.net), comma(r.net), comma(r.puan), ''].join(';')),
  ];
  assert.deepEqual(bytes, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(lines.map((l) => `${l}\r\n`).join(''), 'utf8')]));
  await message().filter({ hasText: `Sonuçlar kaydedildi: ${path}` }).waitFor();
});

test('the text export writes the preview\'s lines in windows-1254 with CR LF', async () => {
  await showTab('Kağıtlar');
  await page.getByRole('button', { name: 'Çıktı önizleme' }).click();
  const preview = page.getByRole('dialog', { name: 'Çıktı önizleme' });
  const shown = (await preview.locator('pre').textContent()).split('\n');
  await preview.getByRole('button', { name: 'Kapat' }).click();
  const sheets = await page.evaluate(async (id) => {
    const { call } = await import('/assets/host.js');
    const opened = await call('open_job', { id });
    const list = opened.pages.map((p) => p.sheet);
    return { lines: await call('preview_lines', { form: 'kavrin-40', sheets: list, profile: 0 }),
      width: (await call('app_info')).forms.find((f) => f.id === 'kavrin-40').profiles[0].line_width };
  }, jobId);
  assert.deepEqual(shown.slice(2), sheets.lines.map((l) => l.trimEnd()));

  await page.getByRole('button', { name: 'TXT olarak kaydet' }).click();
  const ask = page.getByRole('alertdialog');
  assert.match(await ask.locator('.dialog-text').textContent(), /^\d+ hücre hâlâ kontrol bekliyor\. Çift işaretler "\*"/);
  await ask.getByRole('button', { name: 'Kaydet' }).click();
  await acceptSaveDialog('9-A- Deneme 1.txt');
  const bytes = await waitForFile(join(program.home, '9-A- Deneme 1.txt'), (b) => b.length > 0);
  const text = new TextDecoder('windows-1254').decode(bytes);
  assert.equal(text, sheets.lines.map((line) => `${line}\r\n`).join(''), 'every line ends in CR LF');
  for (const line of sheets.lines) assert.equal([...line].length, sheets.width);
});

test('two forms are exported into the chosen folder only', async () => {
  await importThroughPage(['baska-form.jpg'], null);
  const folder = join(program.home, 'sonuclar');
  mkdirSync(folder);
  writeFileSync(join(program.home, 'yerinde.txt'), 'dokunulmaz');
  const before = readdirSync(program.home).sort();
  await page.getByRole('button', { name: 'TXT olarak kaydet' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Kaydet' }).click();
  const card = page.getByRole('dialog', { name: 'Sonuç dosyalarının kaydedileceği klasör' });
  await card.locator('.dialog-entries li').first().waitFor();  // its first listing is in
  await card.getByLabel('Klasör').fill(folder);
  await card.getByRole('button', { name: 'Git', exact: true }).click();
  await card.getByText('Bu klasör boş.').waitFor();  // the dialog now lists the new folder
  await card.getByRole('button', { name: 'Bu klasörü seç' }).click();
  await message().filter({ hasText: 'Kaydedildi (' }).waitFor();
  assert.deepEqual(readdirSync(folder).sort(), ['9-A- Deneme 1-kavrin-20.txt', '9-A- Deneme 1-kavrin-40.txt']);
  assert.deepEqual(readdirSync(program.home).sort(), before);
  const note = await message().filter({ hasText: 'Kaydedildi (' }).textContent();
  assert.match(note, /^Kaydedildi \(.*\/sonuclar\) — .*\(40 soru\): 6 satır · .*\(20 soru\): 1 satır$/);
});

test('report cards print one A4 page each; blank copies fill the sheet without margins', async () => {
  await showTab('Değerlendirme');
  await page.getByText('Cevap anahtarı', { exact: true }).waitFor();
  const cards = await printedPdf(
    () => page.getByRole('button', { name: `Karneleri yazdır (${expected.length})` }).click(), 'karneler.pdf');
  const cardInfo = pdfInfo(cards);
  assert.match(cardInfo, new RegExp(`Pages:\\s+${expected.length}\\n`));
  assert.match(cardInfo, /Page size:.* pts \(A4\)/);
  const margin = firstInk(cards, 30);
  assert.ok(margin.left >= 12, 'report cards keep their 12 mm margin');

  await page.getByRole('button', { name: 'Boş optik yazdır' }).click();
  const dialog = page.getByRole('dialog', { name: 'Boş optik yazdır' });
  await dialog.getByRole('spinbutton').fill('2');
  const blank = await printedPdf(() => dialog.getByRole('button', { name: '2 adet yazdır' }).click(), 'bos.pdf');
  assert.match(pdfInfo(blank), /Pages:\s+2\n/);
  const svg = await page.evaluate(async () => (await import('/assets/host.js')).call('blank_form', { id: 'kavrin-40' }));
  writeFileSync(join(program.home, 'bos.svg'), svg);
  const direct = join(program.home, 'bos-dogrudan.pdf');
  execFileSync('rsvg-convert', ['-f', 'pdf', '-w', String(A4_CSS_PX.width), '-h', String(A4_CSS_PX.height), '-o', direct, join(program.home, 'bos.svg')]);
  const printed = firstInk(blank, 30);
  const drawn = firstInk(direct, 30);
  assert.ok(Math.abs(printed.left - drawn.left) <= 2 && Math.abs(printed.top - drawn.top) <= 2,
    `the copy lies where the sheet itself draws it (${JSON.stringify({ printed, drawn })})`);
});

const keyPath = () => join(dataDir, 'taramalar', jobId, 'anahtar.json');

// The key editor starts closed once the key has entries.
async function openKeyEditor() {
  await page.getByRole('button', { name: 'Düzenle' }).click();
}

test('a key typed just before the panel closes or the page goes away is stored', async () => {
  await openKeyEditor();
  await page.getByLabel('A kitapçığı 1. ders anahtarı').fill('E');
  await showTab('Kağıtlar');
  let stored = JSON.parse(await waitForFile(keyPath(), (b) => JSON.parse(b).forms[FORM].A.ders1 === 'E'));
  assert.equal(stored.forms[FORM].A.ders1, 'E');

  const other = await browser.newPage();
  await other.goto(keyedAddress(program));
  const previous = page;
  page = other;
  await openResultsFromHistory();
  await openKeyEditor();
  await page.getByLabel('A kitapçığı 1. ders anahtarı').fill('EA');
  await other.close({ runBeforeUnload: true });
  page = previous;
  stored = JSON.parse(await waitForFile(keyPath(), (b) => JSON.parse(b).forms[FORM].A.ders1 === 'EA'));
  assert.equal(stored.forms[FORM].A.ders1, 'EA');
});

test('a key file that cannot be read is shown and left alone until the user starts anew', async () => {
  const damaged = Buffer.from('{"forms": bozuk');
  writeFileSync(keyPath(), damaged);
  await showTab('Değerlendirme');
  const failure = page.locator('.evaluation .msg.error');
  await failure.waitFor();
  assert.match(await failure.textContent(), /^Cevap anahtarı okunamadı: /);
  await page.waitForTimeout(700);  // longer than the save delay: nothing may be written
  assert.deepEqual(readFileSync(keyPath()), damaged);

  await page.getByRole('button', { name: 'Yeniden dene' }).click();
  await failure.waitFor();
  assert.deepEqual(readFileSync(keyPath()), damaged);

  await page.getByRole('button', { name: 'Yeni anahtarla başla' }).click();
  const ask = page.getByRole('alertdialog');
  await ask.getByRole('button', { name: 'Yeni anahtarla başla' }).click();
  await page.getByLabel('B kitapçığı 1. ders anahtarı').fill('C');
  const stored = JSON.parse(await waitForFile(keyPath(), (b) => b[0] === 0x7b && b.includes('"C"')));
  assert.deepEqual(stored.forms, { [FORM]: { B: { ders1: 'C' } } });
});

// The list of pages to take a key from has its pages once it is used, by
// the keyboard as by the pointer; Tab passes it without making them.
test('a key sheet is taken from the list by the keyboard', async () => {
  const list = page.getByLabel('Okutulan kağıttan al');
  // Back from the first key over the subject's name.
  await page.getByLabel('A kitapçığı 1. ders anahtarı').focus();
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await list.evaluate((node) => node === document.activeElement), true, 'Tab reaches the list');
  assert.equal(await list.locator('option').count(), 1, 'passing it makes no page entries');
  await page.keyboard.press('ArrowDown');
  await message().filter({ hasText: /^(Cevap anahtarı 1\. kağıttan alındı|\S+ kitapçığı anahtarı 1\. kağıttan alındı)/ }).waitFor();
  assert.ok(await list.locator('option').count() > 1, 'the pages are in the list');
  assert.equal(await list.inputValue(), '', 'the list shows the empty choice again');
  await page.getByText('Cevap anahtarı kağıdı (sonuçlara katılmaz):').waitFor();
});
