// The page's own judgement of a read sheet: field texts, the cells that still
// need a look, what is missing or wrong on a sheet, the check digits of a
// Turkish identity number and sheets of the same student read twice. They
// read the sheet record as it arrives in page records, and tolerate records
// with members missing or of unexpected kinds (a page file edited by hand).

import { fieldCells, fieldLabel, fieldText, findField, listedColumns, listedStatusCount, sheetFields } from './sheet_fields.js';

export { fieldCells, fieldLabel, fieldText, findField, sheetFields };

const numberOf = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export function tcNumberValid(text) {
  if (typeof text !== 'string' || !/^[1-9][0-9]{10}$/.test(text)) return false;
  const d = [...text].map(Number);
  const odd = d[0] + d[2] + d[4] + d[6] + d[8];
  const even = d[1] + d[3] + d[5] + d[7];
  const tenth = (((7 * odd - even) % 10) + 10) % 10;
  if (d[9] !== tenth) return false;
  const sum = d.slice(0, 10).reduce((a, b) => a + b, 0);
  return d[10] === sum % 10;
}

const STATUSES_TO_CHECK = ['multi', 'doubtful'];
const needsCheck = (cell) => STATUSES_TO_CHECK.includes(cell.status);

// How many cells issueCells gives, without making the list. A job's whole
// page list is counted at once, most of it by code not yet compiled: plain
// loops over the lists, read as sheetFields and fieldCells read them, and
// over the columns of a listed field, whose cells are not made for it.
export function issueCount(sheet) {
  const fields = sheet?.fields;
  if (!Array.isArray(fields)) return 0;
  let count = 0;
  for (let f = 0; f < fields.length; f += 1) {
    const columns = listedColumns(fields[f]);
    if (columns) {
      count += listedStatusCount(columns, STATUSES_TO_CHECK);
      continue;
    }
    const cells = fields[f]?.cells;
    if (!Array.isArray(cells)) continue;
    for (let c = 0; c < cells.length; c += 1) {
      const cell = cells[c];
      if (cell !== null && typeof cell === 'object' && needsCheck(cell)) count += 1;
    }
  }
  return count;
}

// [{field, cell, kind}] for every "multi" or "doubtful" cell, in field and cell order.
export function issueCells(sheet) {
  const found = [];
  for (const field of sheetFields(sheet))
    for (const cell of fieldCells(field))
      if (needsCheck(cell)) found.push({ field: field.name, cell, kind: cell.status });
  return found;
}

// The identity text: the "tc" field with every white-space character removed.
export function identityText(sheet) {
  return fieldText(sheet, 'tc').replace(/\s/gu, '');
}

export function sheetWarnings(sheet) {
  const warnings = [];
  const expected = numberOf(sheet?.marks_expected);
  const missing = expected - numberOf(sheet?.marks_matched);
  if (expected !== 0 && missing > 0)
    warnings.push(`Kenardaki zamanlama işaretlerinden ${missing} tanesi okunamadı: kağıt eğik girmiş ya da kenarı kesik olabilir. Cevapları taramayla karşılaştırın ya da kağıdı düz koyup yeniden tarayın`);
  if (fieldText(sheet, 'ad_soyad').trim() === '') warnings.push('Ad soyad kodlanmamış');
  if (findField(sheet, 'kitapcik') && fieldText(sheet, 'kitapcik').trim() === '') warnings.push('Kitapçık türü işaretlenmemiş');
  if (findField(sheet, 'oturum') && fieldText(sheet, 'oturum').trim() === '') warnings.push('Oturum işaretlenmemiş');
  const identity = identityText(sheet);
  if (identity === '') warnings.push('TC kimlik / telefon kodlanmamış');
  if ([...identity].length === 11 && !identity.startsWith('0') && !tcNumberValid(identity))
    warnings.push('TC kimlik numarası geçersiz (kontrol hanesi tutmuyor)');
  const answered = sheetFields(sheet)
    .filter((field) => field.kind === 'answers')
    .some((field) => fieldCells(field).some((cell) => typeof cell.value === 'string' && cell.value !== ''));
  if (!answered) warnings.push('Hiç cevap okunmadı');
  return warnings;
}

function duplicateKey(sheet) {
  const identity = identityText(sheet);
  if ([...identity].length >= 10) return `tc:${identity}`;
  const name = fieldText(sheet, 'ad_soyad').trim();
  return name === '' ? null : `ad:${name}`;
}

// Map from a sheet's position to the position of the first earlier sheet with the same key.
export function findDuplicates(sheets) {
  const first = new Map();
  const repeats = new Map();
  sheets.forEach((sheet, position) => {
    const key = duplicateKey(sheet);
    if (key === null) return;
    if (first.has(key)) repeats.set(position, first.get(key));
    else first.set(key, position);
  });
  return repeats;
}
