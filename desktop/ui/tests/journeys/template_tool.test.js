// The template tool in the page, against the real program: the program's own
// blank kavrin-40 sheet (rasterised at 300 dpi by librsvg, as it prints) is
// opened, a frame is drawn around each field with the mouse, every field is
// built, a filled sheet is read on trial, the package is installed and saved,
// the new form appears among the installed forms, and the draft survives a
// reload. The drawing scrolls by keyboard and passes the accessibility checks.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { chooseFileInPage, startJourney } from '../browser/harness.js';
import { assertAccessible } from '../browser/accessibility.js';

const here = dirname(fileURLToPath(import.meta.url));
const FORM = JSON.parse(readFileSync(join(here, '../../../forms-data/kavrin-40.json'), 'utf8'));
// Every wait of the journey ends by then.
const WAIT = { timeout: 30_000 };
// A4 at 300 dpi, the drawing's own pixel grid.
const PAGE = { width: 2480, height: 3508 };

let program;
let browser;
let page;

before(async () => {
  ({ program, browser, page } = await startJourney({ open: false }));
  await page.setViewportSize({ width: 1400, height: 1200 });
});

after(async () => {
  await browser?.close();
  const end = await program?.stop();
  assert.deepEqual(end, { code: 0, signal: null }, 'the program ends cleanly on SIGTERM');
});

// The journey's own files, with a marker folder that only the listing of this
// folder shows (folders are listed whatever the dialog's file filter).
const MARKER = 'isaret-klasoru';
const filesFolder = () => join(program.home, 'dosyalar');

function rasterise(svg, name) {
  const svgFile = join(filesFolder(), `${name}.svg`);
  const pngFile = join(filesFolder(), `${name}.png`);
  writeFileSync(svgFile, svg);
  execFileSync('rsvg-convert', ['--width', String(PAGE.width), '--height', String(PAGE.height),
    '--background-color', 'white', '--format', 'png', '--output', pngFile, svgFile], { timeout: 60_000 });
  return pngFile;
}

const field = (name) => FORM.template.fields.find((f) => f.name === name);

// The blank drawing with a pencil disc in the chosen bubble of each cell.
function filledSvg(svg, marks) {
  const discs = marks.map(({ name, row, col }) => {
    const bubble = field(name).bubbles.find((b) => b.row === row && b.col === col);
    return `<circle cx="${bubble.x}" cy="${bubble.y}" r="18" fill="#2a2a2a"/>`;
  });
  return svg.replace('</svg>', `${discs.join('')}</svg>`);
}

const chooseFile = (folder, name, save = false) =>
  chooseFileInPage(page, folder, name, { marker: MARKER, save, timeout: WAIT.timeout });

async function drawFrame([x0, y0, x1, y1]) {
  const box = await page.locator('svg.tt-layer').boundingBox();
  const at = (x, y) => [box.x + (x / PAGE.width) * box.width, box.y + (y / PAGE.height) * box.height];
  await page.mouse.move(...at(x0, y0));
  await page.mouse.down();
  await page.mouse.move(...at(x1, y1), { steps: 4 });
  await page.mouse.up();
}

test('a blank form becomes an installed and saved form package', async () => {
  await page.goto(program.launch.boot);
  const formChoices = page.locator('.sidebar select').first().locator('option');
  await formChoices.nth(1).waitFor({ state: 'attached', ...WAIT });
  const formsBefore = await formChoices.count();
  mkdirSync(join(filesFolder(), MARKER), { recursive: true });
  const svg = await page.evaluate(async () => (await import('/assets/host.js')).call('blank_form', { id: 'kavrin-40' }));
  rasterise(svg, 'bos');
  const digits = [3, 0, 7, 1, 9, 4];
  const answers = [0, 2, 4, 1, 3];
  rasterise(filledSvg(svg, [
    ...digits.map((row, col) => ({ name: 'ogrenci_no', row, col })),
    ...answers.map((col, row) => ({ name: 'ders1', row, col })),
  ]), 'dolu');

  await page.getByRole('button', { name: 'Şablon aracı' }).click();
  await page.getByText('Boş formu taratın ya da dosyadan açın.').waitFor(WAIT);
  assert.equal(await page.getByRole('button', { name: 'Tarayıcıdan tara' }).isDisabled(), false, 'the saved scanner is offered');
  await page.getByRole('button', { name: 'Dosyadan aç' }).click();
  await chooseFile(filesFolder(), 'bos.png');
  const message = page.locator('.tt-side > .msg:not(.tt-busy)');
  await message.waitFor(WAIT);
  // Every printed bubble is found; a few other round prints of the sheet may be too.
  const found = (await message.textContent()).match(/^(\d+) hizalama işareti, (\d+) baskılı baloncuk bulundu\.$/);
  assert.ok(found, await message.textContent());
  assert.equal(Number(found[1]), FORM.template.marks.length);
  assert.ok(Number(found[2]) >= FORM.template.fields.reduce((n, f) => n + f.bubbles.length, 0));
  assert.equal(await page.locator('.tt-zoom').textContent(), '%26');
  // The analysed copy is shown from the data folder.
  await page.waitForFunction(() => document.querySelector('.tt-page img')?.naturalWidth === 2480, null, WAIT);

  // Drawn in the form's order, each frame around the bubbles' outer edges.
  const order = ['ad_soyad', 'ogrenci_no', 'kitapcik', 'sinif', 'sube', 'ders1'];
  for (const name of order) await drawFrame(field(name).rect);
  const lines = page.locator('.tt-field');
  assert.equal(await lines.count(), order.length);
  assert.deepEqual(await page.locator('.tt-field-name').allTextContents(),
    ['ad_soyad', 'numara2', 'secim3', 'secim4', 'secim5', 'ders1']);
  await page.locator('.tt-field .badge.ok').nth(order.length - 1).waitFor(WAIT);
  assert.equal(await page.locator('.tt-field .badge.ok').count(), order.length);
  assert.equal(await page.locator('.tt-field .badge.err').count(), 0);

  // The drawing scrolls by keyboard as well, and passes the accessibility
  // checks on a laptop's screen, in both colour schemes.
  await page.setViewportSize({ width: 1366, height: 768 });
  const drawing = page.getByRole('group', { name: /^Boş formun görüntüsü/ });
  await drawing.focus();
  const scrolled = await drawing.evaluate((node) => node.scrollTop);
  await page.keyboard.press('PageDown');
  await page.waitForFunction((before) => document.querySelector('.tt-page-area').scrollTop > before, scrolled, WAIT);
  await assertAccessible(page, 'the template tool with its drawing');
  await drawing.evaluate((node) => { node.scrollTop = 0; });
  await page.setViewportSize({ width: 1400, height: 1200 });

  // A click on the page selects the smallest field under it; redrawing its
  // frame keeps the field and ends the redraw mode.
  const [x0, y0, x1, y1] = field('ders1').rect;
  await drawFrame([x0 + 40, y0 + 40, x0 + 44, y0 + 44]);
  assert.equal(await page.locator('.tt-editor input[list]').inputValue(), 'ders1');
  await page.getByRole('button', { name: 'Çerçeveyi yeniden çiz' }).click();
  await page.getByText('Seçili alan için yeni çerçeve çizin').waitFor(WAIT);
  await drawFrame([x0, y0, x1, y1]);
  await page.getByRole('button', { name: 'Çerçeveyi yeniden çiz' }).waitFor(WAIT);
  assert.equal(await lines.count(), order.length);
  assert.equal(await page.locator('.tt-field', { hasText: 'ders1' }).locator('.muted').textContent(), '40×5');

  // A click on a field's line selects it; the editor shows what was guessed.
  await page.locator('.tt-field', { hasText: 'numara2' }).click();
  assert.equal(await page.getByLabel('Değerler').inputValue(), '0,1,2,3,4,5,6,7,8,9');

  await page.getByRole('button', { name: 'Doldurulmuş kağıt aç' }).click();
  await chooseFile(filesFolder(), 'dolu.png');
  const trialRow = (label) => page.locator('.tt-trial-row', { hasText: label }).locator('.mono');
  await trialRow('numara2').waitFor(WAIT);
  assert.equal(await trialRow('numara2').textContent(), digits.join(''));
  assert.match(await trialRow('1. ders').textContent(), /^ACEBD·{35}$/);
  await page.getByText('Kontrol görselini aç').click();
  await page.waitForFunction(() => document.querySelector('.tt-control img')?.naturalWidth === 2480, null, WAIT);
  await page.locator('.dialog-layer').click({ position: { x: 5, y: 5 } });
  await page.locator('.tt-control').waitFor({ state: 'detached', ...WAIT });

  const packageSection = page.locator('.tt-section').filter({ hasText: '4. Paket' });
  await packageSection.getByLabel('Kimlik').fill('Yol-Deneme');
  await packageSection.getByLabel('Ad', { exact: true }).fill('Yol Deneme');
  await packageSection.getByLabel('Yayıncı').fill('Okul');
  await page.getByRole('button', { name: 'Bu bilgisayarda dene' }).click();
  await page.getByText('"Yol Deneme" bu bilgisayarda kullanılabilir (program kapanana kadar).', { exact: false }).waitFor(WAIT);

  await page.getByRole('button', { name: 'Paketi kaydet' }).click();
  assert.equal(await page.locator('.dialog-name input').inputValue(), 'Yol-Deneme-v1.json');
  await chooseFile(filesFolder(), 'paket.json', true);
  const saved = join(filesFolder(), 'paket.json');
  await page.getByText(`Paket kaydedildi: ${saved}.`, { exact: false }).waitFor(WAIT);
  assert.equal(existsSync(saved), true);
  const pkg = JSON.parse(readFileSync(saved, 'utf8'));
  assert.equal(pkg.id, 'yol-deneme');
  assert.deepEqual(pkg.template.fields.map((f) => f.name), ['ad_soyad', 'numara2', 'secim3', 'secim4', 'secim5', 'ders1']);

  // Installing right after a frame is drawn: the package is made of the
  // template the program built last, so the buttons wait for the build of
  // what the screen shows, and the new field is in the installed form.
  const installed = '"Yol Deneme" bu bilgisayarda kullanılabilir (program kapanana kadar). Taramada “Otomatik tanı” ile deneyin.';
  const install = async () => {
    if (await message.isVisible()) {
      await message.click();
      await message.waitFor({ state: 'detached', ...WAIT });
    }
    await page.getByRole('button', { name: 'Bu bilgisayarda dene' }).click();
    await message.waitFor(WAIT);
    return message.textContent();
  };
  await page.locator('.tt-field', { hasText: 'ders1' }).click();
  await page.locator('.tt-editor').getByRole('button', { name: 'Sil' }).click();
  await page.locator('.tt-field').nth(order.length - 1).waitFor({ state: 'detached', ...WAIT });
  assert.equal(await install(), installed);
  await drawFrame(field('ders1').rect);
  await page.locator('.tt-field').nth(order.length - 1).waitFor(WAIT);
  assert.equal(await page.getByRole('button', { name: 'Bu bilgisayarda dene' }).isDisabled(), true,
    'no package of a template that lacks the new field');
  assert.equal(await install(), installed);

  await page.getByRole('button', { name: 'Taramaya dön' }).click();
  await formChoices.nth(formsBefore).waitFor({ state: 'attached', ...WAIT });
  assert.equal(await formChoices.nth(formsBefore).textContent(), 'Yol Deneme');
  assert.equal(await formChoices.nth(formsBefore).getAttribute('value'), 'yol-deneme');

  // The draft outlives the page; the opened blank form does not.
  await page.reload();
  await page.getByRole('button', { name: 'Şablon aracı' }).click();
  await page.getByText('Boş formu açınca, alanları görüntü üzerinde fareyle çerçeveleyin.').waitFor(WAIT);
  assert.equal(await page.locator('.tt-field').count(), order.length);
  assert.equal(await page.getByLabel('Kimlik').inputValue(), 'Yol-Deneme');
});
