// The program runs on Linux: no text of the page may send its user to a
// facility of another system (its settings, its scanner drivers, its print
// to PDF), and the hints say what holds here.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import {
  ADD_BY_ADDRESS_HELP, USB_NO_DRIVER_HINT, USB_PRINTER_ONLY_HINT, scannerConnectionLabel,
} from '../../src/scanner_texts.js';
import { pageSources } from './page_sources.js';

const FOREIGN = ["Windows'a", 'Windows sürücüsü', 'TWAIN', 'WIA dahil', 'Microsoft Print', 'Schannel',
  'Bluetooth ve cihazlar', 'Ağda ara'];

test('no page text names a facility of another system', () => {
  const found = [];
  for (const path of pageSources(undefined, ['vendor'])) {
    const text = readFileSync(path, 'utf8');
    for (const word of FOREIGN) if (text.includes(word)) found.push(`${path}: ${word}`);
  }
  assert.deepEqual(found, []);
});

test('the scanner hints point at SANE and driverless scanning and at buttons that exist', () => {
  for (const hint of [USB_NO_DRIVER_HINT, USB_PRINTER_ONLY_HINT, ADD_BY_ADDRESS_HELP]) assert.match(hint, /SANE/, hint);
  for (const hint of [USB_NO_DRIVER_HINT, USB_PRINTER_ONLY_HINT]) assert.match(hint, /ipp-usb/, hint);
  for (const hint of [USB_NO_DRIVER_HINT, ADD_BY_ADDRESS_HELP]) assert.match(hint, /"Yeniden ara"/, hint);
  assert.ok(ADD_BY_ADDRESS_HELP.includes(`"${scannerConnectionLabel({ backend: 'wia', host: 'SANE' })}"`),
    'the help names the label the device then shows');
  assert.ok(USB_PRINTER_ONLY_HINT.includes('"USB kablo"'));
  assert.ok(scannerConnectionLabel({ backend: 'wia', host: 'USB' }).startsWith('USB kablo'));
});
