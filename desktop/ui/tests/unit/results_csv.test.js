import assert from 'node:assert/strict';
import { test } from 'node:test';
import { resultsCsv } from '../../src/results_csv.js';

const scored = (rank, classRank, name, klass, booklet, subjects, net, puan) =>
  ({ rank, classRank, name, number: ' 12 ', klass, booklet, subjects, net, puan, error: null });

test('results as CSV: header, numbers with a comma, errors with empty cells, CR LF everywhere', () => {
  const results = [
    scored(1, 1, ' Ayşe "Su" ', '9/A', 'A', [{ field: 'mat', d: 13, y: 2, b: 0, net: 12.5 }], 12.5, 100),
    scored(2, 0, 'Can', '', '_', [{ field: 'fen', d: 0, y: 2, b: 0, net: -0.67 }], -0.67, 0),
    { rank: 0, classRank: 0, name: 'Ece', number: '', klass: '9/B', booklet: 'B', subjects: [], net: 0, puan: 0,
      error: 'B kitapçığının anahtarı girilmemiş' },
  ];
  const names = { mat: 'Mat; geometri', fen: 'Fen' };
  const text = resultsCsv(results, (field) => names[field], 500);
  assert.equal(text, [
    'Sıra;Sınıf sırası;Ad soyad;Numara;Sınıf/Şube;Kitapçık;"Mat; geometri D";"Mat; geometri Y";"Mat; geometri B";' +
      '"Mat; geometri Net";Fen D;Fen Y;Fen B;Fen Net;Toplam net;Puan (500 üzerinden);Not',
    '1;1;"Ayşe ""Su""";12;9/A;A;13;2;0;12,5;;;;;12,5;100;',
    '2;;Can;12;;;;;;;0;2;0;-0,67;-0,67;0;',
    ';;Ece;;9/B;B;;;;;;;;;;;B kitapçığının anahtarı girilmemiş',
    '',
  ].join('\r\n'));
  for (const line of text.split('\r\n').slice(1, 4)) assert.equal(line.replace(/"[^"]*(""[^"]*)*"/g, '').split(';').length, 17);
  assert.equal(resultsCsv([], () => '').split('\r\n')[0].endsWith('Puan (100 üzerinden);Not'), true);
});
