// The results as CSV text for spreadsheets set to Turkish: cells separated
// by ";", decimal commas, CR LF after every line. `save_text` puts the UTF-8
// byte order mark in front, by which spreadsheets know the encoding.

import { SINGLE_BOOKLET } from './answer_key.js';

const SEPARATOR = ';';
const LINE_END = '\r\n';

export function csvCell(value) {
  const text = String(value);
  return /[;"\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

// The shortest decimal text of a number with a decimal comma.
export const csvNumber = (value) => String(value).replace('.', ',');

// Every subject among the results, in order of first occurrence.
export function subjectFields(results) {
  const fields = [];
  for (const result of results) for (const s of result.subjects) if (!fields.includes(s.field)) fields.push(s.field);
  return fields;
}

export function resultsCsv(results, subjectName, scale = 100) {
  const fields = subjectFields(results);
  const header = ['Sıra', 'Sınıf sırası', 'Ad soyad', 'Numara', 'Sınıf/Şube', 'Kitapçık'];
  for (const field of fields) {
    const name = subjectName(field);
    header.push(`${name} D`, `${name} Y`, `${name} B`, `${name} Net`);
  }
  header.push('Toplam net', `Puan (${scale} üzerinden)`, 'Not');
  const lines = [header];
  for (const r of results) {
    const failed = r.error !== null;
    const line = [
      failed ? '' : r.rank,
      failed || r.classRank === 0 ? '' : r.classRank,
      r.name.trim(),
      r.number.trim(),
      r.klass,
      r.booklet === SINGLE_BOOKLET ? '' : r.booklet,
    ];
    for (const field of fields) {
      const s = r.subjects.find((subject) => subject.field === field);
      line.push(...(s ? [s.d, s.y, s.b, csvNumber(s.net)] : ['', '', '', '']));
    }
    line.push(failed ? '' : csvNumber(r.net), failed ? '' : csvNumber(r.puan), failed ? r.error : '');
    lines.push(line);
  }
  return lines.map((line) => line.map(csvCell).join(SEPARATOR) + LINE_END).join('');
}
