// Saves screenshots of the main screens and dialogs, light and dark, at a
// laptop's 1366 x 768 and at 1920 x 1080, for review (no test).
//
//   desktop/ui/tests/journeys/in-private-network \
//     node desktop/ui/tools/screenshots.js build/desktop/kavrin build/desktop/journey-sheets OUT_FOLDER
//
// The scanner dialog searches the network; inside the private network of
// in-private-network that search stays on this machine.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { importInto, openProgram } from './program_session.js';

const [executable, sheetsTool, out] = process.argv.slice(2);
if (!out) {
  console.error('kullanım: node screenshots.js KAVRIN JOURNEY-SHEETS ÇIKTI-KLASÖRÜ');
  process.exit(2);
}
mkdirSync(out, { recursive: true });

const session = await openProgram(executable);
const { program, page } = session;
try {
  const sheets = join(program.home, 'kagitlar');
  execFileSync(sheetsTool, [sheets]);
  const files = ['kagit-1.jpg', 'kagit-2.jpg', 'kagit-3.jpg', 'tekrar.jpg', 'karisik.pdf'].map((f) => join(sheets, f));
  const job = await importInto(program, files, 'Yıldızlar Yarışıyor — 1. deneme');

  const dialogOf = (name) => page.getByRole('dialog', { name });
  const shots = [
    ['bos-ekran', async () => {}],
    ['tarama', async () => {
      await page.getByRole('button', { name: 'Sınavlar' }).click();
      await page.locator('table.jobs').getByRole('button', { name: 'Aç', exact: true }).click();
      await page.locator('table.pages tbody tr').filter({ hasText: 'kontrol' }).first().click();
    }],
    ['tarama-goruntu', async () => page.getByRole('button', { name: 'Taramayı göster' }).click()],
    ['onizleme', async () => page.getByRole('button', { name: 'Çıktı önizleme' }).click()],
    ['degerlendirme', async () => {
      await page.keyboard.press('Escape');
      await page.getByRole('tab', { name: 'Değerlendirme' }).click();
    }],
    ['sinavlar', async () => page.getByRole('button', { name: 'Sınavlar' }).click()],
    ['sablon-araci', async () => {
      await page.getByRole('button', { name: 'Taramaya dön' }).click();
      await page.getByRole('button', { name: 'Şablon aracı' }).click();
    }],
    ['giris', async () => {
      await page.getByRole('button', { name: 'Taramaya dön' }).click();
      await page.getByRole('button', { name: 'Giriş yap' }).click();
    }],
    ['optik-gonder', async () => {
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: 'Optiğiniz listede yok mu? Gönderin' }).click();
    }],
    ['bos-optik', async () => {
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: 'Boş optik yazdır' }).click();
    }],
    ['sinav-secimi', async () => {
      await page.keyboard.press('Escape');
      await page.getByRole('tab', { name: 'Kağıtlar' }).click();
      await page.getByRole('button', { name: 'Yeni sınav' }).click();
      await page.getByRole('button', { name: 'Dosyadan içe aktar (PDF, JPG, PNG)' }).click();
      await dialogOf('Dosya seç').getByRole('button', { name: 'İptal' }).click();
      await page.evaluate(() => document.querySelector('.sidebar .btn.primary')?.click());
    }],
    ['yazici', async () => {
      await page.keyboard.press('Escape');
      await page.reload();
      await page.getByRole('button', { name: 'Yazıcı', exact: true }).click();
    }],
  ];
  const sizes = [{ width: 1366, height: 768 }, { width: 1920, height: 1080 }];
  for (const size of sizes) {
    await page.setViewportSize(size);
    await page.reload();
    for (const [name, step] of shots) {
      await step();
      await page.waitForTimeout(400);
      for (const scheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme: scheme });
        await page.screenshot({ path: join(out, `${name}-${size.width}-${scheme === 'light' ? 'acik' : 'koyu'}.png`) });
      }
    }
    await page.keyboard.press('Escape');
    await page.emulateMedia({ colorScheme: 'light' });
  }
  console.log(`${shots.length * sizes.length * 2} ekran görüntüsü: ${out} (${job.pages} kağıtlık sınav)`);
} finally {
  await session.close();
}
