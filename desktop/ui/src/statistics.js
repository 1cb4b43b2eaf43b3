// Figures of an exam over its ranked results: the class comparison, the
// per-question analysis, the overview's tiles and charts, and the summary
// saved with the key. Results with an error take no part in any of them.

import { answerFields, bookletTexts, hasMark, scoreScale, unscoredKeyChars } from './answer_key.js';
import { round2 } from './scoring.js';
import { trCompare } from './turkish_text.js';

const BIN_COUNT = 10;

export const scoredOnly = (results) => results.filter((r) => r.error === null);

export function median(values) {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  const m = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[m] : (sorted[m - 1] + sorted[m]) / 2;
}

const mean = (values) => (values.length === 0 ? 0 : values.reduce((sum, v) => sum + v, 0) / values.length);

// Every subject among the results, in order of first occurrence, with its SubjectScores.
function subjectsOf(results) {
  const byField = new Map();
  for (const result of results) {
    for (const subject of result.subjects) {
      if (!byField.has(subject.field)) byField.set(subject.field, []);
      byField.get(subject.field).push(subject);
    }
  }
  return byField;
}

function groupStats(klass, results) {
  const subjects = {};
  for (const [field, scores] of subjectsOf(results)) subjects[field] = round2(mean(scores.map((s) => s.net)));
  return {
    klass,
    count: results.length,
    net: round2(mean(results.map((r) => r.net))),
    puan: round2(mean(results.map((r) => r.puan))),
    subjects,
  };
}

export function classStats(results) {
  const kept = scoredOnly(results);
  const names = [...new Set(kept.map((r) => r.klass).filter((k) => k !== ''))].sort(trCompare);
  return {
    all: groupStats('', kept),
    classes: names.map((klass) => groupStats(klass, kept.filter((r) => r.klass === klass))),
  };
}

// Per answer field keyed in the booklet, one ItemStat per scored question,
// counted over the scored results of that booklet.
export function itemStats(results, form, key, booklet) {
  const counted = scoredOnly(results).filter((r) => r.booklet === booklet);
  const texts = bookletTexts(key, form.id, booklet);
  const stats = {};
  for (const field of answerFields(form)) {
    const keyText = texts[field.name];
    if (!hasMark(keyText)) continue;
    stats[field.name] = [];
    [...keyText].forEach((keyChar, position) => {
      if (unscoredKeyChars.includes(keyChar)) return;
      const q = field.first_question + position;
      const item = { q, key: keyChar, d: 0, y: 0, b: 0 };
      const question = `${field.name}:${q}`;
      for (const result of counted) {
        const mark = result.marks[question];
        if (mark === 'D') item.d += 1;
        else if (mark === 'Y') item.y += 1;
        else if (mark === 'B') item.b += 1;
      }
      stats[field.name].push(item);
    });
  }
  return stats;
}

// The bin of a score among ten bins of a tenth of the scale each; the full score lies in the last.
export const binOf = (score, width) => Math.min(BIN_COUNT - 1, Math.floor(Math.max(0, score) / width));

// Everything the results overview shows; null when no result is scored.
export function resultsOverview(results, key) {
  const scored = scoredOnly(results);
  if (scored.length === 0) return null;
  const scale = scoreScale(key);
  const width = scale / BIN_COUNT;
  const bins = Array.from({ length: BIN_COUNT }, (_, k) => ({
    from: k * width,
    to: k === BIN_COUNT - 1 ? scale : (k + 1) * width - 1,
    count: 0,
  }));
  for (const result of scored) bins[binOf(result.puan, width)].count += 1;
  const scores = scored.map((r) => r.puan);
  const top = Math.max(...scores);
  const subjects = [...subjectsOf(scored)].map(([field, list]) => {
    const questions = list[0].total;
    const meanNet = mean(list.map((s) => s.net));
    return {
      field,
      questions,
      meanNet,
      meanCorrect: mean(list.map((s) => s.d)),
      success: questions === 0 ? 0 : Math.max(0, meanNet) / questions,
    };
  });
  const best = subjects.reduce((a, s) => (s.success > a.success ? s : a), subjects[0]);
  const weakest = subjects.reduce((a, s) => (s.success < a.success ? s : a), subjects[0]);
  return {
    scale,
    width,
    scored: scored.length,
    failed: results.length - scored.length,
    meanScore: mean(scores),
    medianScore: median(scores),
    meanNet: mean(scored.map((r) => r.net)),
    questions: scored[0].total,
    top: scored.find((r) => r.puan === top),
    bins,
    largestBin: Math.max(1, ...bins.map((b) => b.count)),
    subjects,
    best,
    weakest,
  };
}

// The figures saved with the key; null when nothing could be scored.
export function evaluationSummary(results, stats, key) {
  const scored = scoredOnly(results);
  if (scored.length === 0) return null;
  return {
    students: scored.length,
    avg_net: stats.all.net,
    avg_puan: stats.all.puan,
    top_puan: Math.max(...scored.map((r) => r.puan)),
    scale: scoreScale(key),
  };
}
