// The page in Chromium against the shell with its stub program.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { callProgram, keyedAddress, startBrowser, startProgram } from './harness.js';

let program;
let browser;
let page;

before(async () => {
  program = await startProgram();
  browser = await startBrowser(program.home);
  page = browser.pages()[0] ?? (await browser.newPage());
});

after(async () => {
  await browser?.close();
  const end = await program?.stop();
  assert.deepEqual(end, { code: 0, signal: null }, 'the program ends cleanly on SIGTERM');
  assert.deepEqual(program.extraLines, [], 'nothing but the one line on standard output');
});

test('the boot address opens the page, which offers the installed forms', async () => {
  const response = await page.goto(program.launch.boot);
  assert.equal(new URL(page.url()).pathname, '/');
  assert.match(response.headers()['content-security-policy'], /frame-ancestors 'none'/);

  const options = page.locator('.sidebar select').first().locator('option');
  await page.waitForFunction(() => document.querySelectorAll('.sidebar select')[0]?.options.length >= 3);
  assert.deepEqual(await options.allTextContents(), ['Otomatik tanı', 'Kavrin 40 Soru', 'Deneme <b>Sınavı</b> — Şubat']);
  assert.equal(await page.locator('select b').count(), 0, 'a form name is text, never markup');
  assert.equal(await page.locator('.brand-sub').textContent(), 'Tellan · v0.9.5');
  assert.equal(await page.getAttribute('html', 'lang'), 'tr');
});

test('the boot address works only once', async () => {
  const other = await browser.newPage();
  const response = await other.goto(program.launch.boot);
  assert.equal(response.status(), 404);
  await other.close();
});

test('the key stays in the program\'s own origin: a page on another port of 127.0.0.1 never sees it', async () => {
  assert.equal(new URL(page.url()).hash, '', 'the fragment left the address bar');
  // In this tab's session only: the origin's lasting storage outlives the
  // launch, and another listener on this port could read it.
  assert.equal(await page.evaluate(() => sessionStorage.getItem('kavrin-key')), program.launch.key);
  assert.deepEqual(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes('key'))), []);

  const cookiesSent = [];
  const foreign = createServer((request, response) => {
    cookiesSent.push(request.headers.cookie ?? '');
    response.setHeader('content-type', 'text/html; charset=utf-8');
    response.end('<!doctype html><title>başka program</title>');
  });
  await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  try {
    const other = await browser.newPage();
    await other.goto(`http://127.0.0.1:${foreign.address().port}/`);
    const seen = await other.evaluate(() => ({ cookie: document.cookie, stored: Object.keys(localStorage) }));
    await other.close();
    assert.deepEqual(seen, { cookie: '', stored: [] });
    assert.ok(cookiesSent.length >= 1 && cookiesSent.every((cookie) => cookie === ''), String(cookiesSent));
  } finally {
    foreign.closeAllConnections();
    await new Promise((resolve) => foreign.close(resolve));
  }
});

test('an image of the data folder shows only under the address the page makes', async () => {
  const path = join(program.home, 'veri', 'taramalar', '1700000000000', 'sayfa 1.png');
  mkdirSync(join(path, '..'), { recursive: true });
  writeFileSync(path, Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'));
  const statuses = await page.evaluate(async (file) => {
    const { imageAddress } = await import('/assets/image_address.js');
    const status = async (address) => (await fetch(address)).status;
    return {
      made: await status(imageAddress(file)),
      bare: await status(`/asset/${encodeURIComponent(file)}`),
      forged: await status(`/asset/${encodeURIComponent(file)}?cap=${'0'.repeat(64)}`),
    };
  }, path);
  assert.deepEqual(statuses, { made: 200, bare: 403, forged: 403 });
});

test('calls answer in the page; an unknown command fails with its name', async () => {
  const replies = await page.evaluate(async () => {
    const { call } = await import('/assets/host.js');
    const echo = await call('echo', { metin: 'Çağrı', sayı: 7 });
    const failure = await call('App_info').catch((e) => e);
    const refusal = await call('fail').catch((e) => e);
    return { echo, failure, refusal };
  });
  assert.deepEqual(replies, {
    echo: { metin: 'Çağrı', sayı: 7 },
    failure: 'Command App_info not found',
    refusal: 'Bu komut her zaman başarısız olur.',
  });
});

test('an event reaches every open page', async () => {
  const second = await browser.newPage();
  await second.goto(keyedAddress(program));
  await second.waitForFunction(() => document.querySelectorAll('.sidebar select')[0]?.options.length >= 3);
  const listenIn = (p) => p.evaluate(async () => {
    const { listen, call } = await import('/assets/host.js');
    window.heard = [];
    listen('duyuru', (payload) => window.heard.push(payload));
    await call('echo', {});  // the socket is open once a call has come back
  });
  await listenIn(page);
  await listenIn(second);
  await page.evaluate(async () => {
    const { call } = await import('/assets/host.js');
    await call('emit', { event: 'duyuru', payload: { metin: 'Günaydın' } });
  });
  for (const p of [page, second]) {
    await p.waitForFunction(() => window.heard.length === 1);
    assert.deepEqual(await p.evaluate(() => window.heard), [{ metin: 'Günaydın' }]);
  }
  await second.close();
});

// Long enough for the events below to reach the program's bound.
const PAGE_HELD_MS = 8000;
const FLOOD_EVENT_BYTES = 1 << 20;
const FLOOD_EVENTS = 80;

// The program drops a socket (here: one whose page stopped reading while
// events piled up past the program's bound): the page opens a new socket by
// itself, so that events reach it again
// without the user doing anything. A call over the size bound no longer
// drops it: that call alone is refused.
test('a page whose socket the program dropped hears events again', async () => {
  // A document of the page's origin without the page's screens, whose own
  // calls (a scanner's state every few seconds) would open a socket anyway.
  const other = await browser.newPage();
  await other.goto(`${program.launch.address}assets/host.js`);
  await other.evaluate((key) => sessionStorage.setItem('kavrin-key', key), program.launch.key);
  const refused = await other.evaluate(async () => {
    const { listen, call } = await import('/assets/host.js');
    window.heard = [];
    listen('yeniden', (payload) => window.heard.push(payload));
    await call('echo', {});
    const tooLarge = await call('echo', { fazla: 'x'.repeat(9 << 20) }).catch((e) => e);
    return { tooLarge, after: await call('echo', { n: 1 }) };
  });
  assert.match(refused.tooLarge, /^Programa gönderilen istek çok büyük \(9,1 MB; bir istek en çok 8 MB olabilir\)\. İşlem yapılmadı\.$/);
  assert.deepEqual(refused.after, { n: 1 }, 'the socket goes on after the refusal');

  // The page's thread is held while more events than the program's bound
  // (with what the kernel and the browser buffer on the way) are sent to it:
  // the program drops the socket, and the page loses some of them.
  await other.evaluate(async (held) => {
    const { listen } = await import('/assets/host.js');
    window.flooded = 0;
    listen('sel', () => { window.flooded += 1; });
    setTimeout(() => { for (const start = Date.now(); Date.now() - start < held;); }, 50);
  }, PAGE_HELD_MS);
  const chunk = 'y'.repeat(FLOOD_EVENT_BYTES);
  for (let sent = 0; sent < FLOOD_EVENTS; sent += 1) await callProgram(program, 'emit', { event: 'sel', payload: chunk });
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const flooded = await other.evaluate(() => window.flooded);
  assert.ok(flooded < FLOOD_EVENTS, `the page heard ${flooded} of ${FLOOD_EVENTS} events: its socket was not dropped`);
  // Sent from outside the page until it hears one, with an upper bound.
  const deadline = Date.now() + 15000;
  while (Date.now() < deadline && (await other.evaluate(() => window.heard.length)) === 0) {
    await callProgram(program, 'emit', { event: 'yeniden', payload: { n: 1 } });
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.deepEqual((await other.evaluate(() => window.heard))[0], { n: 1 });
  await other.close();
});

test('a message dialog is drawn by the page and answers with the button pressed', async () => {
  await page.evaluate(async () => {
    const { dialog } = await import('/assets/host.js');
    window.answer = undefined;
    dialog.ask('Bu sınav silinsin mi?', { title: 'Silme', kind: 'warning', yes: 'Sil', no: 'Vazgeç' })
      .then((value) => { window.answer = value; }, (error) => { window.answer = `hata: ${error}`; });
  });
  const card = page.getByRole('alertdialog');
  await card.waitFor();
  assert.equal(await card.locator('.dialog-text').textContent(), 'Bu sınav silinsin mi?');
  await card.getByRole('button', { name: 'Sil' }).click();
  await page.waitForFunction(() => window.answer !== undefined);
  assert.equal(await page.evaluate(() => window.answer), true);
  assert.equal(await page.getByRole('alertdialog').count(), 0);
});

test('the page\'s own file dialog browses folders and keeps to its filter', async () => {
  const folder = join(program.home, 'taranan');
  mkdirSync(join(folder, 'alt klasör'), { recursive: true });
  writeFileSync(join(folder, 'sayfa 1.PNG'), 'x');
  writeFileSync(join(folder, 'notlar.txt'), 'x');
  await page.evaluate(async (start) => {
    const { dialog } = await import('/assets/host.js');
    window.answer = undefined;
    dialog.open({ title: 'Görüntü seç', defaultPath: `${start}/`, filters: [{ name: 'Görüntü', extensions: ['png', 'jpg'] }] })
      .then((value) => { window.answer = value; }, (error) => { window.answer = `hata: ${error}`; });
  }, folder);
  const card = page.getByRole('dialog', { name: 'Görüntü seç' });
  await card.locator('.entry').first().waitFor();
  assert.deepEqual(await card.locator('.entry').allTextContents(), ['alt klasör/', 'sayfa 1.PNG']);
  await card.getByRole('button', { name: 'sayfa 1.PNG' }).click();
  await card.getByRole('button', { name: 'Aç' }).click();
  await page.waitForFunction(() => window.answer !== undefined);
  assert.equal(await page.evaluate(() => window.answer), join(folder, 'sayfa 1.PNG'));
});

test('link clicks that leave the page go to the opener, others stay', async () => {
  const opened = await page.evaluate(async () => {
    const { installLinkOpener } = await import('/assets/link_opener.js');
    const box = document.createElement('div');
    document.body.append(box);
    const opened = [];
    installLinkOpener(box, (address) => opened.push(address));
    const make = (href, target) => {
      const a = document.createElement('a');
      a.href = href;
      if (target) a.target = target;
      a.textContent = 'bağlantı';
      box.append(a);
      return a;
    };
    const click = (element, init = {}) => {
      const event = new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0, ...init });
      element.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const results = {
      blank: click(make('https://kavrin.invalid/yardim', '_blank')),
      alt: click(make('https://kavrin.invalid/alt', '_blank'), { altKey: true }),
      middle: click(make('https://kavrin.invalid/orta', '_blank'), { button: 1 }),
      plain: click(make('#yerinde')),
      ctrlFtp: click(make('ftp://kavrin.invalid/', ''), { ctrlKey: true }),
      ctrlMail: click(make('mailto:destek@kavrin.invalid'), { ctrlKey: true }),
    };
    box.remove();
    return { opened, results };
  });
  assert.deepEqual(opened.opened, ['https://kavrin.invalid/yardim', 'mailto:destek@kavrin.invalid']);
  assert.deepEqual(opened.results, { blank: true, alt: false, middle: false, plain: false, ctrlFtp: false, ctrlMail: true });
});

// Last: these change the keys this origin keeps. A key in the lasting
// storage (an earlier page's, or one another listener on the port wrote) is
// never used and is taken out; a tab's own key of an earlier launch is refused.
test('a page without a valid key says so instead of loading for ever', async () => {
  const cases = [
    { lasting: 'eski-anahtar', session: null, want: /Program anahtarı bulunamadı/ },
    { lasting: null, session: 'eski-anahtar', want: /önceki bir açılışından kalmış/ },
    { lasting: null, session: null, want: /Program anahtarı bulunamadı/ },
  ];
  for (const c of cases) {
    const other = await browser.newPage();
    await other.goto(program.launch.address);
    await other.evaluate(({ lasting, session }) => {
      if (lasting !== null) localStorage.setItem('kavrin-key', lasting);
      if (session !== null) sessionStorage.setItem('kavrin-key', session);
    }, c);
    await other.reload();
    const notice = other.getByRole('alert');
    await notice.waitFor();
    assert.match(await notice.textContent(), c.want);
    assert.equal(await other.evaluate(() => localStorage.getItem('kavrin-key')), null);
    await other.close();
  }
});
