// Small builders of read sheets, page rows and forms for the page's tests.
// A cell code: a capital letter or digit is a clean mark, a lower-case letter
// a doubtful mark of that value, " " blank, "*" a double mark, "?" a doubtful
// mark without value.

export function cell(code, index) {
  if (code === ' ') return { index, value: null, status: 'blank' };
  if (code === '*') return { index, value: null, status: 'multi' };
  if (code === '?') return { index, value: null, status: 'doubtful' };
  if (code !== code.toUpperCase()) return { index, value: code.toUpperCase(), status: 'doubtful' };
  return { index, value: code, status: 'ok' };
}

// fields: name → cell codes (answer fields are those named in `answers`).
export function sheet(fields, answers = []) {
  return {
    fields: Object.entries(fields).map(([name, codes]) => ({
      name,
      kind: answers.includes(name) ? 'answers' : 'columns',
      cells: [...codes].map((code, i) => cell(code, i + 1)),
    })),
  };
}

export const row = (page, fields, answers, form = 'f') =>
  ({ session: '7', page, key: `7-${page}`, form, sheet: sheet(fields, answers), edited: [] });

// answers: name → question count; booklets: the "kitapcik" values (none: no field).
export function form({ id = 'f', booklets = null, answers = {}, name = 'Deneme formu', profiles = null } = {}) {
  const fields = [
    { name: 'ad_soyad', kind: 'columns', values: [], rows: 20, first_question: 1 },
    { name: 'sinif', kind: 'columns', values: [], rows: 2, first_question: 1 },
    { name: 'sube', kind: 'columns', values: [], rows: 1, first_question: 1 },
  ];
  if (booklets) fields.push({ name: 'kitapcik', kind: 'choice', values: booklets, rows: 1, first_question: 1 });
  for (const [field, rows] of Object.entries(answers)) {
    fields.push({ name: field, kind: 'answers', values: ['A', 'B', 'C', 'D', 'E'], rows, first_question: 1 });
  }
  const list = profiles ?? [{ name: 'Okul', notes: ['not'], line_width: 40 }];
  return { id, name, fields, profiles: list, profile: list[0].name, profile_notes: list[0].notes, printable: false };
}
