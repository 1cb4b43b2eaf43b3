// The scan screen's text export, its pure part: the read rows grouped by
// form, the export profile in use per form, the preview's ruler and lines,
// and the files a save writes.

import { exportFileName, inFolder } from './file_names.js';

// Two ruler lines over the preview: the tens, then the last digit of every column.
export const RULER = [
  '0         1         2         3         4         5         6',
  '0123456789012345678901234567890123456789012345678901234567890123456789',
];

// The read rows by form, in order of each form's first row: their sheets
// and their page numbers.
export function formGroups(rows) {
  const groups = new Map();
  for (const row of rows) {
    if (!row.sheet || !row.form) continue;
    if (!groups.has(row.form)) groups.set(row.form, { form: row.form, sheets: [], pages: [] });
    const group = groups.get(row.form);
    group.sheets.push(row.sheet);
    group.pages.push(row.page);
  }
  return [...groups.values()];
}

// Where an export of `group` takes its sheets from. A stored job's pages are
// named by number and the program reads their records: a job's sheets in one
// call would pass the largest call the program takes (some 530 sheets of a
// 160-question form). Sheets the page holds without a job are sent as they are.
export function exportSource(jobId, group, storedSheet) {
  if (jobId) return { job: jobId, pages: group.pages };
  return { sheets: group.sheets.map(storedSheet) };
}

export const findForm = (forms, id) => (forms || []).find((form) => form.id === id) ?? null;

// The stored choice when the installed form still has that many profiles, else the first.
export function profileIndex(choices, forms, formId) {
  const chosen = Number.isInteger(choices?.[formId]) ? choices[formId] : 0;
  const form = findForm(forms, formId);
  const count = form ? form.profiles.length : 1;
  return chosen >= 0 && chosen < count ? chosen : 0;
}

// The forms of the groups that offer a choice of profile, with their selector labels.
export function profileSelectors(groups, forms, formName) {
  const choosable = groups.map((g) => findForm(forms, g.form)).filter((form) => form && form.profiles.length > 1);
  return choosable.map((form) => ({
    form,
    label: choosable.length === 1 ? 'Format' : `${formName(form.id)}:`,
    hint: `${formName(form.id)} için çıktı formatı`,
  }));
}

// The heading and notes of one group in the preview.
export function previewGroup(forms, choices, formId, lines) {
  const form = findForm(forms, formId);
  const profile = form ? form.profiles[profileIndex(choices, forms, formId)] : null;
  let notes = [];
  if (profile) notes = profile.notes;
  else if (form) notes = form.profile_notes;
  return {
    heading: `${form ? form.name : formId} — ${profile ? profile.name : form?.profile ?? ''}`,
    lines: lines.map((line) => line.trimEnd()),
    notes,
  };
}

// The path of every group's file when several forms go into one folder.
export const exportPaths = (folder, stem, groups) =>
  groups.map((group) => inFolder(folder, exportFileName(stem, group.form)));

export const issueQuestion = (count) =>
  `${count} hücre hâlâ kontrol bekliyor. Çift işaretler "*", şüpheliler okunan değerle yazılacak. Yine de kaydedilsin mi?`;
