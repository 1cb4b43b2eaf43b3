// The answer key of a job: the record the page owns and the native side
// keeps as "anahtar.json", the functions that scoring, statistics and the
// printed reports share on it, and the edits the key editor makes. Every
// edit returns a new record; nothing here touches the screen or the program.

import { fieldLabel, fieldText, findField } from './sheet_fields.js';
import { trUpper } from './turkish_text.js';

// Key characters that leave their question unscored; the editor stores only the blank.
export const unscoredKeyChars = [' ', '-', '_'];
export const CANCELLED = '*';
// The booklet name of a form without a "kitapcik" field; never shown.
export const SINGLE_BOOKLET = '_';
export const scoreScales = [100, 500];
export const PENALTY_CHOICES = [
  { value: 0, label: 'doğruyu götürmez' },
  { value: 3, label: '3 yanlış 1 doğruyu götürür' },
  { value: 4, label: '4 yanlış 1 doğruyu götürür' },
];

export const defaultAnswerKey = () => ({ penalty: 4, forms: {}, keySheets: [], scale: 100 });

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// A stored record over the default key; members this page does not know stay
// and are written back unchanged, the summary is made anew.
export function readStoredKey(stored) {
  const key = defaultAnswerKey();
  if (!isObject(stored)) return key;
  for (const [name, value] of Object.entries(stored)) if (name !== 'summary') key[name] = value;
  return key;
}

export const scoreScale = (key) => (key?.scale === 500 ? 500 : 100);

export const hasMark = (text) => typeof text === 'string' && /\S/.test(text);
export const markCount = (text) => (typeof text === 'string' ? (text.match(/\S/gu) || []).length : 0);

export const answerFields = (form) => (form?.fields || []).filter((field) => field.kind === 'answers');

export function bookletValues(form) {
  const field = (form?.fields || []).find((f) => f.name === 'kitapcik');
  return field && field.values.length > 0 ? field.values : [SINGLE_BOOKLET];
}

export function subjectName(key, field) {
  const typed = key?.names?.[field];
  if (typeof typed === 'string' && typed.trim() !== '') return typed.trim();
  return fieldLabel(field);
}

export function keyHasEntries(forms) {
  if (!isObject(forms)) return false;
  return Object.values(forms).some((booklets) => isObject(booklets) && Object.values(booklets).some(
    (texts) => isObject(texts) && Object.values(texts).some(hasMark)));
}

// The key's texts of one form and booklet, empty when missing.
export const bookletTexts = (key, formId, booklet) => key?.forms?.[formId]?.[booklet] ?? {};

// The booklets of a form that have at least one entered key text.
export const keyedBooklets = (form, key) =>
  bookletValues(form).filter((booklet) => Object.values(bookletTexts(key, form.id, booklet)).some(hasMark));

// Typed text → key text: Turkish upper case, option values and "*" kept,
// "-", "_" and blanks made blanks, everything else dropped, cut to the
// field's question count.
export function normalizeKeyText(text, field) {
  const values = new Set(field.values.map(trUpper));
  const kept = [];
  for (const char of trUpper(text)) {
    if (values.has(char) || char === CANCELLED) kept.push(char);
    else if (unscoredKeyChars.includes(char)) kept.push(' ');
  }
  return kept.slice(0, field.rows).join('');
}

// The key input shows a blank as "-", the character the user types for it.
export const keyTextShown = (text) => (text || '').replace(/ /g, '-');

// A sheet filled in by a teacher, read as the key of its booklet.
export function keyFromSheet(sheet, form) {
  const booklets = bookletValues(form);
  const marked = fieldText(sheet, 'kitapcik').trim();
  const booklet = booklets.includes(marked) ? marked : booklets[0];
  const answers = {};
  let problems = 0;
  for (const field of answerFields(form)) {
    const read = findField(sheet, field.name);
    if (!read) continue;
    const byIndex = new Map(read.cells.map((cell) => [cell.index, cell]));
    let text = '';
    for (let i = 0; i < field.rows; i += 1) {
      const cell = byIndex.get(field.first_question + i);
      if (cell && (cell.status === 'multi' || cell.status === 'doubtful')) problems += 1;
      text += cell && cell.status === 'ok' && cell.value != null ? cell.value : ' ';
    }
    answers[field.name] = text.replace(/ +$/, '');
  }
  return { booklet, answers, problems };
}

export function withKeyText(key, formId, booklet, field, text) {
  const booklets = key.forms?.[formId] ?? {};
  return {
    ...key,
    forms: { ...key.forms, [formId]: { ...booklets, [booklet]: { ...(booklets[booklet] ?? {}), [field]: text } } },
  };
}

export const withSubjectName = (key, field, text) => ({ ...key, names: { ...(key.names ?? {}), [field]: text } });

export const withKeySheetRemoved = (key, pageKey) =>
  ({ ...key, keySheets: (key.keySheets || []).filter((k) => k !== pageKey) });

// Takes the key of a booklet from a read page: the booklet's whole entry is
// replaced and the page leaves the results. Null when there is nothing to take.
export function takeKeyFromRow(key, row, form) {
  if (!row?.sheet || !form) return null;
  const read = keyFromSheet(row.sheet, form);
  const sheets = key.keySheets || [];
  const next = {
    ...key,
    forms: { ...key.forms, [form.id]: { ...(key.forms?.[form.id] ?? {}), [read.booklet]: read.answers } },
    keySheets: sheets.includes(row.key) ? sheets : [...sheets, row.key],
  };
  let text = read.booklet === SINGLE_BOOKLET
    ? `Cevap anahtarı ${row.page}. kağıttan alındı; bu kağıt sonuçlara katılmaz.`
    : `${read.booklet} kitapçığı anahtarı ${row.page}. kağıttan alındı; bu kağıt sonuçlara katılmaz.`;
  if (read.problems > 0) text += ` ${read.problems} soruda çift/şüpheli işaret var — o sorular boş bırakıldı, elle girin.`;
  return { key: next, message: { kind: read.problems > 0 ? 'error' : 'info', text } };
}

// The badges in the key editor's head, one per booklet (or none).
export function completenessBadges(form, key) {
  const booklets = bookletValues(form);
  const badges = [];
  for (const booklet of booklets) {
    const texts = bookletTexts(key, form.id, booklet);
    const entered = answerFields(form).filter((field) => hasMark(texts[field.name]));
    const complete = entered.filter((field) => markCount(texts[field.name]) === field.rows);
    const prefix = booklet === SINGLE_BOOKLET ? '' : `${booklet}: `;
    if (entered.length > 0) {
      const whole = complete.length === entered.length;
      badges.push({
        booklet,
        style: whole ? 'ok' : 'warn',
        text: whole ? `${prefix}${entered.length} ders ✓` : `${prefix}${entered.length} ders · eksik`,
        title: whole ? 'Girilen derslerin anahtarı tam' : 'Bazı derslerde soru sayısı eksik',
      });
    } else if (booklets.length > 1) {
      badges.push({ booklet, style: 'note', text: `${booklet}: girilmedi`, title: '' });
    }
  }
  return badges;
}

// JSON with every object's members in ascending order, so that two records
// compare equal whatever order their members were made in.
export function canonicalJson(value) {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(',')}]`;
  if (isObject(value)) {
    const names = Object.keys(value).filter((n) => value[n] !== undefined).sort();
    return `{${names.map((n) => `${JSON.stringify(n)}:${canonicalJson(value[n])}`).join(',')}}`;
  }
  return JSON.stringify(value ?? null);
}
