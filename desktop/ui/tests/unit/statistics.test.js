import assert from 'node:assert/strict';
import { test } from 'node:test';
import { binOf, classStats, evaluationSummary, itemStats, median, resultsOverview } from '../../src/statistics.js';
import { form } from './sheets.js';

test('median', () => {
  for (const [values, want] of [[[40, 60, 80, 90], 70], [[80, 40, 60], 60], [[], 0], [[7], 7]]) {
    assert.equal(median(values), want, String(values));
  }
});

test('score bins are a tenth of the scale, the full score in the last', () => {
  for (const [score, width, bin] of [[9.99, 10, 0], [10, 10, 1], [100, 10, 9], [500, 50, 9], [449.99, 50, 8], [-3, 10, 0]]) {
    assert.equal(binOf(score, width), bin, `${score} of ${width * 10}`);
  }
});

const subject = (field, net, d = 0, total = 10) => ({ field, net, d, y: 0, b: 0, total });
const result = (klass, puan, net, subjects, error = null, booklet = 'A', marks = {}) =>
  ({ klass, puan, net, subjects, error, booklet, marks, total: subjects.reduce((t, s) => t + s.total, 0), sheet: { page: 1 } });

test('class statistics: means by round2, classes in Turkish order with numbers as numbers', () => {
  const results = [
    result('10/A', 50, 5, [subject('mat', 5)]),
    result('9/B', 70, 7, [subject('mat', 3), subject('fen', 4)]),
    result('9/A', 80, 8, [subject('fen', 8)]),
    result('9/A', 61, 6.01, [subject('fen', 1)]),
    result('', 0, 0, [], 'Anahtar girilmemiş'),
    result('', 10, 1, [subject('mat', 1)]),
  ];
  const stats = classStats(results);
  assert.deepEqual(stats.all, { klass: '', count: 5, net: 5.4, puan: 54.2, subjects: { mat: 3, fen: 4.33 } });
  assert.deepEqual(stats.classes.map((g) => [g.klass, g.count, g.net, g.subjects]),
    [['9/A', 2, 7.01, { fen: 4.5 }], ['9/B', 1, 7, { mat: 3, fen: 4 }], ['10/A', 1, 5, { mat: 5 }]]);
  assert.deepEqual(classStats([]).all, { klass: '', count: 0, net: 0, puan: 0, subjects: {} });
  assert.deepEqual(evaluationSummary(results, stats, { scale: 100 }),
    { students: 5, avg_net: 5.4, avg_puan: 54.2, top_puan: 80, scale: 100 });
  assert.equal(evaluationSummary([results[4]], classStats([results[4]]), {}), null);
});

test('item statistics count the verdicts of one booklet', () => {
  const f = form({ booklets: ['A', 'B'], answers: { mat: 4, fen: 2 } });
  const key = { forms: { f: { A: { mat: 'A-*C', fen: '  ' }, B: { mat: 'B' } } } };
  const results = [
    result('', 1, 1, [], null, 'A', { 'mat:1': 'D', 'mat:3': 'D', 'mat:4': 'Y' }),
    result('', 1, 1, [], null, 'A', { 'mat:1': 'B', 'mat:3': 'D', 'mat:4': 'D' }),
    result('', 1, 1, [], null, 'B', { 'mat:1': 'D' }),
    result('', 0, 0, [], 'hata', 'A', { 'mat:1': 'D' }),
  ];
  assert.deepEqual(itemStats(results, f, key, 'A'), {
    mat: [{ q: 1, key: 'A', d: 1, y: 0, b: 1 }, { q: 3, key: '*', d: 2, y: 0, b: 0 }, { q: 4, key: 'C', d: 1, y: 1, b: 0 }],
  });
  assert.deepEqual(itemStats(results.slice(0, 2), f, key, 'B'), { mat: [{ q: 1, key: 'B', d: 0, y: 0, b: 0 }] });
});

test('the overview: bins, mean, median, top result and subject success', () => {
  const results = [
    result('', 9.99, 1, [subject('mat', 2, 3, 4), subject('fen', -1, 0, 2)]),
    result('', 100, 6, [subject('mat', 4, 4, 4), subject('fen', 2, 2, 2)]),
    result('', 100, 6, [subject('mat', 4, 4, 4)]),
    result('', 0, 0, [], 'hata'),
  ];
  const o = resultsOverview(results, { scale: 100 });
  assert.deepEqual([o.scored, o.failed, o.questions, o.top, o.largestBin], [3, 1, 6, results[1], 2]);
  assert.equal(o.meanScore, (9.99 + 200) / 3);
  assert.equal(o.medianScore, 100);
  assert.deepEqual(o.bins.map((b) => b.count), [1, 0, 0, 0, 0, 0, 0, 0, 0, 2]);
  assert.deepEqual([o.bins[0].from, o.bins[0].to, o.bins[9].from, o.bins[9].to], [0, 9, 90, 100]);
  assert.deepEqual(o.subjects.map((s) => [s.field, s.questions, s.success]), [['mat', 4, 10 / 12], ['fen', 2, 0.25]]);
  assert.deepEqual([o.best.field, o.weakest.field], ['mat', 'fen']);
  const five = resultsOverview([result('', 500, 1, [])], { scale: 500 });
  assert.deepEqual([five.bins[9].from, five.bins[9].to, five.bins[9].count, five.bins[0].to], [450, 500, 1, 49]);
  assert.equal(resultsOverview([results[3]], {}), null);
});
