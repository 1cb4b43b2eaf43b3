// Texts and figures of the printed views that do not need the screen: the
// labels of a student, the footers, the answer boxes of a report card and
// the copies of a blank sheet.

import { CANCELLED, bookletTexts, unscoredKeyChars } from './answer_key.js';
import { trLower, trNumber } from './turkish_text.js';

export const MAX_COPIES = 500;

export const studentName = (result) => result.name.trim() || `${result.sheet.page}. kağıt`;

// "Kaç adet": any typed text as a whole number from 1 to 500.
export function copiesCount(typed) {
  const n = Math.floor(Number(typed));
  if (!Number.isFinite(n) || n < 1) return 1;
  return Math.min(MAX_COPIES, n);
}

// The blank sheet's SVG as an image address.
export const blankImageAddress = (svg) => `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;

export function cardFooter(key, scale, today) {
  const penalty = Number(key.penalty) || 0;
  const rule = penalty > 0 ? `${penalty} yanlış 1 doğruyu götürür` : 'yanlış doğruyu götürmez';
  return `Puan = toplam net ÷ soru sayısı × ${scale} · ${rule} · çift işaret yanlış sayılır · ${today} · Kavrin`;
}

export const listFooter = (all, today) =>
  `${all.count} öğrenci · ortalama net ${trNumber(all.net)} · ortalama puan ${trNumber(all.puan)} · ` +
  `ders hücrelerinde net ve doğru/yanlış/boş · ${today} · Kavrin`;

// The answer boxes of one subject on a report card: one per scored key position.
export function answerBoxes(result, form, key, field) {
  const keyText = bookletTexts(key, form.id, result.booklet)[field.name] || '';
  const boxes = [];
  [...keyText].forEach((keyChar, position) => {
    if (unscoredKeyChars.includes(keyChar)) return;
    const q = field.first_question + position;
    if (keyChar === CANCELLED) {
      boxes.push({ q, kind: 'cancelled', shown: 'İ', correct: '', title: `${q}. soru iptal` });
      return;
    }
    const mark = result.marks[`${field.name}:${q}`];
    const answer = result.answers[`${field.name}:${q}`] ?? '';
    let shown = answer;
    if (mark === 'B') shown = '–';
    else if (answer === '*') shown = '✱';
    boxes.push({
      q,
      kind: { D: 'correct', Y: 'wrong', B: 'blank' }[mark] ?? 'blank',
      shown,
      correct: mark === 'D' ? '' : trLower(keyChar),
      title: '',
    });
  });
  return boxes;
}
