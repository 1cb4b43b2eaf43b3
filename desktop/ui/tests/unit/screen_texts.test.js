import assert from 'node:assert/strict';
import { test } from 'node:test';
import { evaluationText, filterJobs, jobsTotalText, pickerOffer } from '../../src/job_list.js';
import { cellLabel, cropBox, editedEntries } from '../../src/review_geometry.js';
import { mergeScanners, modelKey, scannerConnectionLabel, scannerLine, scannerStatusLine, unusableUsbDevices } from '../../src/scanner_texts.js';
import { trFold, trPlain } from '../../src/turkish_text.js';

test('Turkish folding keeps dotted and dotless i apart', () => {
  const cases = [['ISIK', 'ısık'], [' İZMİR ', 'izmir'], ['ÖDEV', 'ödev'], ['Işık', 'ışık']];
  for (const [text, want] of cases) assert.equal(trFold(text), want, text);
});

test('a search matches names without the marks of Turkish letters', () => {
  const plain = [
    ['Tomarı', 'tomari'], ['IŞIK', 'isik'], ['İzmir', 'izmir'], ['Öğrenci Çalışması', 'ogrenci calismasi'],
    ['Ünite Sınavı', 'unite sinavi'], ['Kâğıt', 'kagit'], ['  2. Dönem ', '2. donem'], ['9/A', '9/a'],
  ];
  for (const [text, want] of plain) assert.equal(trPlain(text), want, text);
  const jobs = [{ name: 'Tomarı 1' }, { name: 'isik' }, { name: 'ışık' }, { name: 'Işıklar 2' }, { name: 'Öğrenci' }];
  const cases = [
    ['tomari', ['Tomarı 1']],
    ['TOMARI', ['Tomarı 1']],
    ['Tomarı', ['Tomarı 1']],
    ['ISIK', ['isik', 'ışık', 'Işıklar 2']],
    ['ışık', ['isik', 'ışık', 'Işıklar 2']],
    ['ogr', ['Öğrenci']],
    ['ÖĞR', ['Öğrenci']],
    ['  ', ['Tomarı 1', 'isik', 'ışık', 'Işıklar 2', 'Öğrenci']],
    ['tomar 2', []],
  ];
  for (const [search, want] of cases) assert.deepEqual(filterJobs(jobs, search).map((j) => j.name), want, search);
  // Pages go to an exact match only when the names are the same letters.
  assert.equal(pickerOffer(jobs, 'Tomarı 1').exact?.name, 'Tomarı 1');
  assert.equal(pickerOffer(jobs, 'tomari 1').exact, null);
  assert.deepEqual(pickerOffer(jobs, 'tomari 1').shown.map((j) => j.name), ['Tomarı 1']);
});

test('the picker offers eight jobs, and an exact match decides the button', () => {
  const jobs = Array.from({ length: 10 }, (_, i) => ({ id: String(i), name: `deneme ${i}` }));
  jobs.push({ id: 'x', name: 'ödev' });
  assert.equal(pickerOffer(jobs, 'deneme').shown.length, 8);
  assert.equal(pickerOffer(jobs, 'ÖDEV ').exact.id, 'x');
  assert.equal(pickerOffer(jobs, 'deneme 9').exact.id, '9');
  assert.equal(pickerOffer(jobs, '').exact, null);
  assert.equal(pickerOffer(jobs, 'DENEME').shown[0].id, '0');
});

test('history texts', () => {
  assert.equal(evaluationText({ students: 30, avg_puan: 412.25, scale: 500 }), '30 öğrenci · ort. puan 412,3 / 500');
  assert.equal(evaluationText({ students: 2, avg_puan: 72.5, scale: 100 }), '2 öğrenci · ort. puan 72,5');
  assert.equal(jobsTotalText([{ pages: 3 }, { pages: 4 }]), '2 sınav · toplam 7 kağıt');
  assert.equal(evaluationText({ students: 1, avg_puan: 70, scale: 100 }), '1 öğrenci · ort. puan 70');
});

test('cell labels and hand corrections', () => {
  const formFields = [{ name: 'cevaplar', kind: 'answers' }, { name: 'ogrenci_no', kind: 'columns' }, { name: 'kitapcik', kind: 'choice' }];
  assert.equal(cellLabel(formFields, 'cevaplar', 12), 'cevaplar 12. soru');
  assert.equal(cellLabel(formFields, 'ogrenci_no', 3), 'Öğrenci no 3. hane');
  assert.equal(cellLabel(formFields, 'kitapcik', 1), 'Kitapçık');
  assert.equal(cellLabel([], 'cevaplar', 12), 'cevaplar');
  const sheet = { fields: [{ name: 'cevaplar', cells: [{ index: 1, value: 'B' }, { index: 2, value: null }] }] };
  assert.deepEqual(editedEntries(sheet, ['cevaplar:2', 'cevaplar:1', 'yok:1', 'cevaplar:9', 'bozuk'], formFields),
    ['cevaplar 2. soru → boş', 'cevaplar 1. soru → B']);
});

test('crop geometry', () => {
  const wide = cropBox([100, 200, 600, 240], 2480, 3508);
  assert.equal(wide.width, 300);
  assert.ok(Math.abs(wide.height - 56 * 300 / 516) < 1e-9);
  assert.deepEqual(cropBox([100, 200, 120, 220], 2480, 3508),
    { width: 36, height: 36, scale: 1, imageWidth: 2480, imageHeight: 3508, offsetX: -92, offsetY: -192 });
  assert.equal(cropBox(undefined, 1, 1), null);
  assert.equal(cropBox([5, 5, 'x', 1], 1, 1), null);
});

test('scanner texts', () => {
  const cases = [
    [{ backend: 'wia', host: 'USB', has_adf: false, duplex: false }, 'USB kablo · SANE sürücüsü · Besleyici yok'],
    [{ backend: 'wia', host: 'Windows', has_adf: true, duplex: true }, 'SANE sürücüsü · Besleyici · Çift yüz'],
    [{ backend: 'wsd', host: '10.0.0.5', has_adf: true, duplex: false }, '10.0.0.5 · WSD · Besleyici'],
    [{ backend: 'escl', host: '10.0.0.6', has_adf: true, duplex: false }, '10.0.0.6 · AirScan · Besleyici'],
  ];
  for (const [scanner, want] of cases) assert.equal(scannerLine(scanner), want);
  assert.equal(scannerConnectionLabel({ backend: 'x', host: 'h' }), 'h · AirScan');
  assert.deepEqual(scannerStatusLine({ state: 'Idle', adf_state: 'ScannerAdfLoaded' }), { text: 'Hazır · Besleyicide kağıt var', loaded: true });
  assert.deepEqual(scannerStatusLine({ state: 'Warming', adf_state: 'Odd' }), { text: 'Warming · Odd', loaded: false });
  assert.deepEqual(scannerStatusLine({ state: 'Processing', adf_state: null }), { text: 'Tarıyor', loaded: false });
  assert.equal(scannerStatusLine(null).text, 'Yanıt vermiyor — cihaz açık ve ağa bağlı mı?');
});

test('model keys hide USB devices that a driver scanner of the maker covers', () => {
  assert.equal(modelKey('Canon LBP2900'), 'canon');
  assert.equal(modelKey('HP LaserJet M1132'), 'laserjet');
  assert.equal(modelKey('A-1 B2'), '');
  const scanners = [{ id: 'w', name: 'Canon MF3010', backend: 'wia' }, { id: 'e', name: 'Brother X', backend: 'escl' }, { id: 'z', name: 'Q1', backend: 'wia' }];
  const devices = [
    { name: 'Canon LBP2900', kind: 'printer' }, { name: 'Brother HL', kind: 'no_driver' },
    { name: 'X-1', kind: 'printer' }, { name: 'Epson', kind: 'scanner' },
  ];
  assert.deepEqual(unusableUsbDevices(devices, scanners).map((d) => d.name), ['Brother HL']);
  assert.deepEqual(mergeScanners([{ id: 'a' }], [{ id: 'b' }, { id: 'a', name: 'yeni' }]), [{ id: 'a' }, { id: 'b' }]);
});
