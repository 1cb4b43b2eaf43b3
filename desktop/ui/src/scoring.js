// Scoring of read sheets against the answer key and the ranking of the
// results. Pure computations, run again from scratch whenever the key, the
// chosen form or the page list changes.
//
// Per question the verdict is D (correct), Y (wrong) or B (blank); a
// subject's net is d − y ÷ penalty, the sheet's score its total net over its
// scored questions times the scale. Nets and scores are rounded half up to
// two decimals at each step, so that every view shows the same figures.

import {
  CANCELLED, answerFields, bookletTexts, hasMark, scoreScale, unscoredKeyChars,
} from './answer_key.js';
import { fieldText, findField } from './sheet_fields.js';

// x × 100 to the nearest integer, an exact half to the greater one (3.125 → 3.13, −0.125 → −0.12).
export const round2 = (x) => Math.round(x * 100) / 100;

export const NO_BOOKLET_TEXT = 'Kitapçık türü işaretlenmemiş';
export const NO_KEY_TEXT = 'Anahtar girilmemiş';
export const bookletWithoutKeyText = (booklet) => `${booklet} kitapçığının anahtarı girilmemiş`;

// The booklet whose key scores a sheet: its own mark when the key has an
// entry for it, else the only keyed booklet, else none.
export function pickBooklet(sheet, booklets) {
  const keyed = Object.keys(booklets).filter((name) => Object.values(booklets[name] ?? {}).some(hasMark));
  const marked = fieldText(sheet, 'kitapcik').trim();
  if (marked !== '' && Object.hasOwn(booklets, marked)) return marked;
  if (keyed.length === 1) return keyed[0];
  return null;
}

function verdict(keyChar, cell) {
  if (keyChar === CANCELLED) return 'D';
  if (!cell || cell.status === 'blank' || (cell.value == null && cell.status !== 'multi')) return 'B';
  if (cell.status === 'multi') return 'Y';
  return cell.value === keyChar ? 'D' : 'Y';
}

const answerOf = (cell) => {
  if (!cell) return '';
  if (cell.status === 'multi') return '*';
  return cell.value ?? '';
};

export function scoreSheet(row, form, key) {
  const sheet = row.sheet;
  const klass = [fieldText(sheet, 'sinif').trim(), fieldText(sheet, 'sube').trim()].filter((t) => t !== '').join('/');
  const result = {
    sheet: row,
    name: fieldText(sheet, 'ad_soyad'),
    number: fieldText(sheet, 'ogrenci_no') || fieldText(sheet, 'tc'),
    klass,
    booklet: '',
    subjects: [],
    net: 0,
    total: 0,
    puan: 0,
    rank: 0,
    classRank: 0,
    marks: {},
    answers: {},
    error: null,
  };
  const booklets = key?.forms?.[form.id] ?? {};
  const booklet = pickBooklet(sheet, booklets);
  if (booklet === null) {
    result.booklet = fieldText(sheet, 'kitapcik').trim();
    result.error = result.booklet !== '' ? bookletWithoutKeyText(result.booklet) : NO_BOOKLET_TEXT;
    return result;
  }
  result.booklet = booklet;
  const texts = bookletTexts(key, form.id, booklet);
  const penalty = Number(key.penalty) || 0;
  for (const field of answerFields(form)) {
    const keyText = texts[field.name];
    if (!hasMark(keyText)) continue;
    const read = findField(sheet, field.name);
    const cells = new Map((read?.cells || []).map((cell) => [cell.index, cell]));
    const subject = { field: field.name, d: 0, y: 0, b: 0, net: 0, total: 0 };
    [...keyText].forEach((keyChar, position) => {
      if (unscoredKeyChars.includes(keyChar)) return;
      const q = field.first_question + position;
      const cell = cells.get(q);
      const mark = verdict(keyChar, cell);
      subject.total += 1;
      result.marks[`${field.name}:${q}`] = mark;
      result.answers[`${field.name}:${q}`] = answerOf(cell);
      if (mark === 'D') subject.d += 1;
      else if (mark === 'Y') subject.y += 1;
      else subject.b += 1;
    });
    subject.net = round2(penalty > 0 ? subject.d - subject.y / penalty : subject.d);
    result.subjects.push(subject);
  }
  result.net = round2(result.subjects.reduce((sum, s) => sum + s.net, 0));
  result.total = result.subjects.reduce((sum, s) => sum + s.total, 0);
  if (result.total > 0) {
    result.puan = round2((Math.max(0, result.net) / result.total) * scoreScale(key));
  } else {
    result.error = NO_KEY_TEXT;
    result.net = 0;
    result.subjects = [];
    result.marks = {};
    result.answers = {};
  }
  return result;
}

// Standard competition ranking over a list in its final order: equal score
// and net share a rank, the next different result takes its own place (1, 1, 3).
export function assignRanks(results, give) {
  let rank = 0;
  results.forEach((result, position) => {
    const before = results[position - 1];
    if (!before || before.puan !== result.puan || before.net !== result.net) rank = position + 1;
    give(result, rank);
  });
}

export function rankResults(results) {
  const scored = results.filter((r) => r.error === null);
  const failed = results.filter((r) => r.error !== null);
  // Array.prototype.sort is stable: equal results keep the page-list order.
  scored.sort((a, b) => b.puan - a.puan || b.net - a.net);
  assignRanks(scored, (result, rank) => { result.rank = rank; });
  const classes = [];
  for (const result of scored) if (result.klass !== '' && !classes.includes(result.klass)) classes.push(result.klass);
  for (const klass of classes) {
    assignRanks(scored.filter((r) => r.klass === klass), (result, rank) => { result.classRank = rank; });
  }
  return [...scored, ...failed];
}

// Every read page of the form that is not a key sheet, scored and ranked.
export function evaluate(rows, form, key) {
  const steps = evaluationSteps(rows, form, key);
  while (!steps.advance(rows.length)) { /* one step scores every page */ }
  return steps.results;
}

// `evaluate` in steps, so that a large exam is scored between the page's
// other work: `advance(count)` looks at up to `count` more pages, or, once
// every page is scored, ranks them in a step of its own; it returns true
// once the results are ranked (`results`).
export function evaluationSteps(rows, form, key) {
  const keySheets = new Set(key.keySheets || []);
  const scored = [];
  let next = 0;
  const steps = {
    results: null,
    scoredAll: () => next === rows.length,
    advance(count) {
      if (steps.results) return true;
      if (next === rows.length) {
        steps.results = rankResults(scored);
        return true;
      }
      const end = Math.min(rows.length, next + Math.max(1, count));
      for (; next < end; next += 1) {
        const row = rows[next];
        if (row.sheet && row.form === form.id && !keySheets.has(row.key)) scored.push(scoreSheet(row, form, key));
      }
      return false;
    },
  };
  return steps;
}
