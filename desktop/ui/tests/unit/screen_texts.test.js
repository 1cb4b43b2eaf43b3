import assert from 'node:assert/strict';
import { test } from 'node:test';
import { evaluation_text, filter_jobs, jobs_total_text, picker_offer } from '../../src/job_list.js';
import { cell_label, crop_box, edited_entries } from '../../src/review_geometry.js';
import { merge_scanners, model_key, scanner_connection_label, scanner_line, scanner_status_line, unusable_usb_devices } from '../../src/scanner_texts.js';
import { trFold } from '../../src/turkish_text.js';

test('Turkish folding keeps dotted and dotless i apart', () => {
  const cases = [['ISIK', 'ısık'], [' İZMİR ', 'izmir'], ['ÖDEV', 'ödev'], ['Işık', 'ışık']];
  for (const [text, want] of cases) assert.equal(trFold(text), want, text);
  const jobs = [{ name: 'isik' }, { name: 'ışık' }, { name: 'Işıklar 2' }];
  assert.deepEqual(filter_jobs(jobs, 'ISIK').map((j) => j.name), []);
  assert.deepEqual(filter_jobs(jobs, 'IŞIK').map((j) => j.name), ['ışık', 'Işıklar 2']);
  assert.deepEqual(filter_jobs(jobs, '  ').length, 3);
});

test('the picker offers eight jobs, and an exact match decides the button', () => {
  const jobs = Array.from({ length: 10 }, (_, i) => ({ id: String(i), name: `deneme ${i}` }));
  jobs.push({ id: 'x', name: 'ödev' });
  assert.equal(picker_offer(jobs, 'deneme').shown.length, 8);
  assert.equal(picker_offer(jobs, 'ÖDEV ').exact.id, 'x');
  assert.equal(picker_offer(jobs, 'deneme 9').exact.id, '9');
  assert.equal(picker_offer(jobs, '').exact, null);
  assert.equal(picker_offer(jobs, 'DENEME').shown[0].id, '0');
});

test('history texts', () => {
  assert.equal(evaluation_text({ students: 30, avg_puan: 412.25, scale: 500 }), '30 öğrenci · ort. puan 412,3 / 500');
  assert.equal(evaluation_text({ students: 2, avg_puan: 72.5, scale: 100 }), '2 öğrenci · ort. puan 72,5');
  assert.equal(jobs_total_text([{ pages: 3 }, { pages: 4 }]), '2 sınav · toplam 7 kağıt');
  assert.equal(evaluation_text({ students: 1, avg_puan: 70, scale: 100 }), '1 öğrenci · ort. puan 70');
});

test('cell labels and hand corrections', () => {
  const formFields = [{ name: 'cevaplar', kind: 'answers' }, { name: 'ogrenci_no', kind: 'columns' }, { name: 'kitapcik', kind: 'choice' }];
  assert.equal(cell_label(formFields, 'cevaplar', 12), 'cevaplar 12. soru');
  assert.equal(cell_label(formFields, 'ogrenci_no', 3), 'Öğrenci no 3. hane');
  assert.equal(cell_label(formFields, 'kitapcik', 1), 'Kitapçık');
  assert.equal(cell_label([], 'cevaplar', 12), 'cevaplar');
  const sheet = { fields: [{ name: 'cevaplar', cells: [{ index: 1, value: 'B' }, { index: 2, value: null }] }] };
  assert.deepEqual(edited_entries(sheet, ['cevaplar:2', 'cevaplar:1', 'yok:1', 'cevaplar:9', 'bozuk'], formFields),
    ['cevaplar 2. soru → boş', 'cevaplar 1. soru → B']);
});

test('crop geometry', () => {
  const wide = crop_box([100, 200, 600, 240], 2480, 3508);
  assert.equal(wide.width, 300);
  assert.ok(Math.abs(wide.height - 56 * 300 / 516) < 1e-9);
  assert.deepEqual(crop_box([100, 200, 120, 220], 2480, 3508),
    { width: 36, height: 36, scale: 1, imageWidth: 2480, imageHeight: 3508, offsetX: -92, offsetY: -192 });
  assert.equal(crop_box(undefined, 1, 1), null);
  assert.equal(crop_box([5, 5, 'x', 1], 1, 1), null);
});

test('scanner texts', () => {
  const cases = [
    [{ backend: 'wia', host: 'USB', has_adf: false, duplex: false }, 'USB kablo · SANE sürücüsü · Besleyici yok'],
    [{ backend: 'wia', host: 'Windows', has_adf: true, duplex: true }, 'SANE sürücüsü · Besleyici · Çift yüz'],
    [{ backend: 'wsd', host: '10.0.0.5', has_adf: true, duplex: false }, '10.0.0.5 · WSD · Besleyici'],
    [{ backend: 'escl', host: '10.0.0.6', has_adf: true, duplex: false }, '10.0.0.6 · AirScan · Besleyici'],
  ];
  for (const [scanner, want] of cases) assert.equal(scanner_line(scanner), want);
  assert.equal(scanner_connection_label({ backend: 'x', host: 'h' }), 'h · AirScan');
  assert.deepEqual(scanner_status_line({ state: 'Idle', adf_state: 'ScannerAdfLoaded' }), { text: 'Hazır · Besleyicide kağıt var', loaded: true });
  assert.deepEqual(scanner_status_line({ state: 'Warming', adf_state: 'Odd' }), { text: 'Warming · Odd', loaded: false });
  assert.deepEqual(scanner_status_line({ state: 'Processing', adf_state: null }), { text: 'Tarıyor', loaded: false });
  assert.equal(scanner_status_line(null).text, 'Yanıt vermiyor — cihaz açık ve ağa bağlı mı?');
});

test('model keys hide USB devices that a driver scanner of the maker covers', () => {
  assert.equal(model_key('Canon LBP2900'), 'canon');
  assert.equal(model_key('HP LaserJet M1132'), 'laserjet');
  assert.equal(model_key('A-1 B2'), '');
  const scanners = [{ id: 'w', name: 'Canon MF3010', backend: 'wia' }, { id: 'e', name: 'Brother X', backend: 'escl' }, { id: 'z', name: 'Q1', backend: 'wia' }];
  const devices = [
    { name: 'Canon LBP2900', kind: 'printer' }, { name: 'Brother HL', kind: 'no_driver' },
    { name: 'X-1', kind: 'printer' }, { name: 'Epson', kind: 'scanner' },
  ];
  assert.deepEqual(unusable_usb_devices(devices, scanners).map((d) => d.name), ['Brother HL']);
  assert.deepEqual(merge_scanners([{ id: 'a' }], [{ id: 'b' }, { id: 'a', name: 'yeni' }]), [{ id: 'a' }, { id: 'b' }]);
});
