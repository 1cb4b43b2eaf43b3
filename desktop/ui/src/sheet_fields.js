// A read sheet's fields as texts, and the display labels of the well-known
// field names. Pure functions over the SheetRead of a page record.

export const fieldLabels = {
  okul_kodu: 'Okul kodu',
  kurum_kodu: 'Kurum kodu',
  kitapcik_no: 'Kitapçık no',
  tel: 'Telefon',
  cinsiyet: 'Cinsiyet',
  ogrenci_no: 'Öğrenci no',
  sinif: 'Sınıf',
  sube: 'Şube',
  alan: 'Alan',
  kitapcik: 'Kitapçık',
  oturum: 'Oturum',
  tc: 'TC kimlik / tel',
  grup_no: 'Grup no',
  ad_soyad: 'Ad soyad',
  turkce: 'Türkçe',
  sosyal: 'Sosyal bilimler',
  matematik: 'Matematik',
  fen: 'Fen bilimleri',
  ders1: '1. ders',
  ders2: '2. ders',
  ders3: '3. ders',
  ders4: '4. ders',
  turkce_23: 'Türkçe (2-3)',
  hayat_23: 'Hayat bilgisi (2-3)',
  ingilizce_23: 'İngilizce (2-3)',
  matematik_23: 'Matematik (2-3)',
  fen_23: 'Fen bilimleri (2-3)',
  din: 'Din kültürü',
  ingilizce: 'İngilizce',
};

export const fieldLabel = (name) => (Object.hasOwn(fieldLabels, name) ? fieldLabels[name] : name);

// A page record edited by hand may hold anything: lists that are no lists
// and entries that are no records are read as absent.
// A list of records is read as it is: the page reads every sheet of a
// thousand-page job several times, and a copy per read is most of its cost.
const isRecord = (item) => item !== null && typeof item === 'object';
function records(value) {
  if (!Array.isArray(value)) return [];
  return value.every(isRecord) ? value : value.filter(isRecord);
}
export const sheetFields = (sheet) => records(sheet?.fields);
export const fieldCells = (field) => records(field?.cells);

export const findField = (sheet, name) => sheetFields(sheet).find((field) => field.name === name) ?? null;

const STATUS_OF_LETTER = { o: 'ok', b: 'blank', m: 'multi', d: 'doubtful' };
const statusOfLetter = (letter) => (Object.hasOwn(STATUS_OF_LETTER, letter) ? STATUS_OF_LETTER[letter] : undefined);
const LETTER_OF_STATUS = new Map(Object.entries(STATUS_OF_LETTER).map(([letter, status]) => [status, letter]));
const MULTI_LETTER = LETTER_OF_STATUS.get('multi');

// The columns of each field made by listedField: {values, letters}. They
// are kept beside the field, not in it, so that a copy of the field made
// with other cells (a correction) never carries them.
const listedColumnsOf = new WeakMap();
export const listedColumns = (field) => (isRecord(field) ? listedColumnsOf.get(field) : undefined);

// A field of a job's page list with its cells made again from the list's
// columns: `first` (the first cell's index, the others following one by one)
// or `indices`, `values`, and `statuses` of one letter a cell. A large job's
// list holds tens of thousands of cells, and as objects their member names
// were most of its bytes. The cells are made the first time they are read:
// a job of a thousand pages holds some seventy thousand, the table shows a
// few dozen rows, and the texts and counts over the whole list read the
// columns (fieldText, and issueCount in sheet_checks.js). To every other
// reader (a spread, JSON, the checks) the field has its `cells` as a plain
// member. A field with cells of its own stays as it is.
export function listedField(field) {
  if (!isRecord(field) || !Array.isArray(field.values)) return field;
  const { first, indices, values, statuses, ...rest } = field;
  const letters = typeof statuses === 'string' ? statuses : '';
  const indexAt = Array.isArray(indices) ? (i) => indices[i] : (i) => first + i;
  let cells = null;
  const listed = {
    ...rest,
    get cells() {
      cells ??= values.map((value, i) => ({ index: indexAt(i), value, status: statusOfLetter(letters[i]) }));
      return cells;
    },
  };
  listedColumnsOf.set(listed, { values, letters });
  return listed;
}

// How many cells of a listed field (its `columns`) have one of `statuses`,
// counted in its letters by the string's own search: a whole job's list is
// counted at once, by code not yet compiled, and the letters of cells to
// check are few.
export function listedStatusCount({ values, letters }, statuses) {
  const read = letters.length > values.length ? letters.slice(0, values.length) : letters;
  let count = 0;
  for (const status of statuses) {
    const letter = LETTER_OF_STATUS.get(status);
    if (letter === undefined) continue;
    for (let at = read.indexOf(letter); at !== -1; at = read.indexOf(letter, at + 1)) count += 1;
  }
  return count;
}

// fieldText of a listed field, from its columns.
function columnsText({ values, letters }) {
  let text = '';
  for (let i = 0; i < values.length; i += 1) {
    if (letters[i] === MULTI_LETTER) text += '*';
    else text += typeof values[i] === 'string' ? values[i] : ' ';
  }
  return text.trimEnd();
}

// One character per cell: "*" for a double mark, the read value, or a blank
// for an unmarked position; blanks at the end are dropped, those inside stay.
// Of the fields of that name the first one counts, as findField finds it.
// Plain loops over the lists, as sheetFields and fieldCells read them: a
// job's whole page list is keyed by these texts the moment it arrives,
// mostly by code not yet compiled, where every callback counts.
export function fieldText(sheet, name) {
  const fields = sheet?.fields;
  if (!Array.isArray(fields)) return '';
  for (let f = 0; f < fields.length; f += 1) {
    const field = fields[f];
    if (!isRecord(field) || field.name !== name) continue;
    const columns = listedColumnsOf.get(field);
    if (columns) return columnsText(columns);
    const cells = field.cells;
    if (!Array.isArray(cells)) return '';
    let text = '';
    for (let c = 0; c < cells.length; c += 1) {
      const cell = cells[c];
      if (!isRecord(cell)) continue;
      if (cell.status === 'multi') text += '*';
      else text += typeof cell.value === 'string' ? cell.value : ' ';
    }
    return text.trimEnd();
  }
  return '';
}

// The sheet as the program reads a stored one: every cell with its `scores`
// and `region`. A job's page list leaves both out of its cells; sent back
// without measures (an empty list, no region), a cell keeps those of the
// page's file when the program stores it.
export function storedSheet(sheet) {
  const lacking = (cell) => cell.scores === undefined || cell.region === undefined;
  if (!sheetFields(sheet).some((field) => fieldCells(field).some(lacking))) return sheet;
  const complete = (cell) => (cell !== null && typeof cell === 'object' && lacking(cell)
    ? { ...cell, scores: cell.scores === undefined ? [] : cell.scores, region: cell.region === undefined ? null : cell.region }
    : cell);
  const fields = sheet.fields.map((field) => (field !== null && typeof field === 'object' && Array.isArray(field.cells)
    ? { ...field, cells: field.cells.map(complete) }
    : field));
  return { ...sheet, fields };
}
