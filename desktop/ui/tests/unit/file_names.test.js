import assert from 'node:assert/strict';
import { test } from 'node:test';
import { csvFileName, exportFileName, exportStem, inFolder, safeFileName } from '../../src/file_names.js';
import { dateText, dateTextOfSeconds, timestampText, trNumber } from '../../src/turkish_text.js';

test('safe file names', () => {
  const cases = [
    ['9/A: Deneme 1', '9-A- Deneme 1'],
    ['   ', ''],
    ['???', '-'],
    ['a\\b|c<>d', 'a-b-c-d'],
    ['  Ara\t\t sınav \n 2 ', 'Ara sınav 2'],
    ['ç'.repeat(100), 'ç'.repeat(80)],
    ['../../etc', '..-..-etc'],
  ];
  for (const [name, want] of cases) assert.equal(safeFileName(name), want, name);
});

test('default file names', () => {
  assert.equal(csvFileName('9/A: Deneme 1', 'kavrin-40'), '9-A- Deneme 1-kavrin-40-sonuc.csv');
  assert.equal(csvFileName('  ', 'kavrin-40'), 'sonuclar-kavrin-40-sonuc.csv');
  assert.equal(csvFileName('???', 'f'), '--f-sonuc.csv');
  assert.equal(csvFileName('Sınav', '../x'), 'Sınav-..-x-sonuc.csv');
  const now = new Date(2026, 11, 12, 16, 20);
  assert.equal(exportStem('', now), 'optik-20261212-1620');
  assert.equal(exportStem(undefined, now), 'optik-20261212-1620');
  assert.equal(exportStem(':', now), '-');
  assert.equal(exportFileName('Sınav', 'a/b'), 'Sınav-a-b.txt');
  assert.equal(inFolder('/home/ayşe/sonuç', 'a.txt'), '/home/ayşe/sonuç/a.txt');
  assert.equal(inFolder('/', 'a.txt'), '/a.txt');
  assert.equal(inFolder('C:\\Sonuç', 'a.txt'), 'C:\\Sonuç\\a.txt');
});

test('time and number texts', () => {
  assert.equal(timestampText(new Date(2026, 0, 5, 7, 3)), '20260105-0703');
  assert.equal(dateText(new Date(2026, 2, 9)), '09.03.2026');
  assert.equal(dateTextOfSeconds(new Date(2025, 10, 30, 23, 59).getTime() / 1000), '30.11.2025');
  const numbers = [
    [12.5, 2, '12,5'], [-0.67, 2, '-0,67'], [100, 2, '100'], [1234567.891, 2, '1.234.567,89'],
    [58.333, 1, '58,3'], [2.05, 1, '2,1'], [-0.001, 2, '0'], [0.1 + 0.2, 2, '0,3'], [NaN, 2, '—'],
  ];
  for (const [value, decimals, want] of numbers) assert.equal(trNumber(value, decimals), want, String(value));
});
