// The scan screen's page list as data: rows built from page records, the
// toolbar's counts, each row's state badge, the texts of page deletion and of
// a finished session, corrections of one cell, and the filter of dropped
// files. Free of the DOM.

import { fieldCells, fieldText, findDuplicates, issueCount, sheetFields, sheetWarnings } from './sheet_checks.js';
import { listedField, storedSheet } from './sheet_fields.js';

export { listedField };

// A page record (a scan-page payload or a stored page) made a row of the list.
export function pageRow(record, edited) {
  const list = Array.isArray(edited) ? edited.filter((entry) => typeof entry === 'string') : [];
  const sheet = record.sheet && typeof record.sheet === 'object' ? record.sheet : null;
  return { ...record, sheet, edited: list, key: `${record.session}-${record.page}` };
}

// A row of a job's page list. The list comes without the cells' measures
// (scores and region, which only the review panel's crops use, are most of
// its bytes): `measured: false` says so until the panel has the page's whole
// record.
export function listedRow(record) {
  const listed = record.sheet && typeof record.sheet === 'object' && Array.isArray(record.sheet.fields)
    ? { ...record, sheet: { ...record.sheet, fields: record.sheet.fields.map(listedField) } }
    : record;
  const row = pageRow(listed, record.edited);
  if (row.sheet) row.measured = false;
  return row;
}

const lacksMeasures = (cell) => (!Array.isArray(cell.scores) || cell.scores.length === 0) && !cell.region;
const cellId = (fieldName, index) => `${fieldName}\u0000${index}`;

// The row with the measures of the page's whole record given to each of its
// cells that has none: the cell of the same field name and index (the first
// one, as fields are found by name). Values and corrections stay the row's.
export function withMeasures(row, record) {
  const { measured, ...whole } = row;
  if (!whole.sheet || !record?.sheet) return whole;
  const kept = new Map();
  for (const field of sheetFields(record.sheet)) {
    for (const cell of fieldCells(field)) {
      const id = cellId(field.name, cell.index);
      if (!kept.has(id)) kept.set(id, cell);
    }
  }
  const fields = sheetFields(whole.sheet).map((field) => ({
    ...field,
    cells: fieldCells(field).map((cell) => {
      const from = lacksMeasures(cell) ? kept.get(cellId(field.name, cell.index)) : undefined;
      return from ? { ...cell, scores: from.scores, region: from.region } : cell;
    }),
  }));
  return { ...whole, sheet: { ...whole.sheet, fields } };
}

// The row as a stored page again: every member but the screen's own, and
// each cell with the members the program's record has.
export function storedPage(row) {
  const { key, measured, ...page } = row;
  return page.sheet ? { ...page, sheet: storedSheet(page.sheet) } : page;
}

export const isRead = (row) => row.sheet !== null && row.sheet !== undefined;

// {read, issues, failed, repeated, repeats}: repeats maps a row's key to the
// table number (from 1) of the earlier row it repeats.
export function pageCounts(rows) {
  const sheets = [];
  // The table position of each read row, by its place among the read ones.
  const positions = [];
  let issues = 0;
  rows.forEach((row, index) => {
    if (!isRead(row)) return;
    sheets.push(row.sheet);
    positions.push(index);
    issues += issueCount(row.sheet);
  });
  const duplicates = findDuplicates(sheets);
  const repeats = new Map();
  for (const [later, earlier] of duplicates) repeats.set(rows[positions[later]].key, positions[earlier] + 1);
  return { read: sheets.length, issues, failed: rows.length - sheets.length, repeated: duplicates.size, repeats };
}

// The one badge of a read row's state: {kind, text}.
export function rowState(row, repeatOf) {
  if (repeatOf !== undefined) return { kind: 'err', text: `Tekrar (${repeatOf}. ile aynı)` };
  const issues = issueCount(row.sheet);
  if (issues > 0) return { kind: 'warn', text: `${issues} kontrol` };
  const warnings = sheetWarnings(row.sheet).length;
  if (warnings > 0) return { kind: 'note', text: `${warnings} uyarı` };
  return { kind: 'ok', text: 'Tamam' };
}

// What a deletion of `keys` talks about: {rows, subject, all}.
export function removalSubject(allRows, keys) {
  const wanted = new Set(keys);
  const rows = allRows.filter((row) => wanted.has(row.key));
  const label = (row) => {
    const name = isRead(row) ? fieldText(row.sheet, 'ad_soyad').trim() : '';
    return name !== '' ? name : `${allRows.indexOf(row) + 1}. kağıt`;
  };
  const subject = rows.length === 1 ? `"${label(rows[0])}" kağıdı` : `${rows.length} kağıt`;
  return { rows, subject, all: rows.length === allRows.length };
}

export function removalQuestion(subject, all) {
  return `${subject} ve taranmış görüntüsü bu sınavdan silinsin mi? Bu geri alınamaz.${all ? ' Sınavda başka kağıt kalmadığı için sınav da listeden kalkar.' : ''}`;
}

// The message of a job opened whose last session stopped half way (the
// program was closed or ended under it), or null: {source, pages} as the
// program tells it once.
export function interruptedSessionMessage(session) {
  if (!session) return null;
  const saved = `${session.pages} kağıt kaydedildi.`;
  if (session.source === 'adf') {
    return { kind: 'error', text: `Bu sınavın son taraması yarıda kaldı: ${saved} Eksik kağıtları yeniden tarayabilirsiniz.` };
  }
  return { kind: 'error', text: `Bu sınavın son içe aktarması yarıda kaldı: ${saved} Alınmayan dosyaları yeniden içe aktarabilirsiniz.` };
}

// The message of a finished session: {kind, text}.
export function finishedMessage(finished) {
  const texts = [...(finished.notes || []), ...(finished.warnings || [])];
  const suffix = texts.length > 0 ? ` ${texts.join('. ')}.` : '';
  if (finished.error) return { kind: 'error', text: `${finished.error}${suffix}` };
  return { kind: (finished.warnings || []).length > 0 ? 'error' : 'info', text: `${finished.pages} kağıt okundu.${suffix}` };
}

// The sheet with one cell set by hand: the value, and "ok" or "blank".
export function correctedSheet(sheet, fieldName, index, value) {
  return {
    ...sheet,
    fields: sheetFields(sheet).map((field) => {
      if (field.name !== fieldName) return field;
      return {
        ...field,
        cells: fieldCells(field).map((cell) =>
          cell.index === index ? { ...cell, value: value ?? null, status: value == null ? 'blank' : 'ok' } : cell),
      };
    }),
  };
}

// The row after a correction, its cell entered once in `edited`.
export function correctedRow(row, fieldName, index, value) {
  const entry = `${fieldName}:${index}`;
  return {
    ...row,
    sheet: correctedSheet(row.sheet, fieldName, index, value),
    edited: row.edited.includes(entry) ? row.edited : [...row.edited, entry],
  };
}

const IMPORTABLE = /\.(pdf|jpe?g|png)$/i;

export const importable = (path) => IMPORTABLE.test(path);

// The form-name function of the views: the installed form's name, else the id, else "?".
export function formNamer(info) {
  return (id) => {
    const form = info?.forms?.find((f) => f.id === id);
    if (form) return form.name;
    return id || '?';
  };
}
