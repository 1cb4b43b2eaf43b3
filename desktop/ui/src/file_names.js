// Names of the files the page proposes and writes: cleaned from job names
// and form ids (which come from outside and may hold any character), and
// joined to a chosen folder with the separator that folder already uses.

import { timestampText } from './turkish_text.js';

const NAME_LIMIT = 80;

// Runs of characters that no file system takes become one "-", runs of white
// space one blank; blanks at both ends go; at most 80 characters stay.
export function safeFileName(text) {
  const cleaned = String(text ?? '')
    .replace(/[\\/:*?"<>|]+/g, '-')
    .replace(/\s+/gu, ' ')
    .trim();
  return Array.from(cleaned).slice(0, NAME_LIMIT).join('');
}

// The stem of the text export's file names: the job's cleaned name, or a
// time stamp when that is empty.
export function exportStem(jobName, now) {
  const stem = safeFileName(jobName ?? '');
  return stem !== '' ? stem : `optik-${timestampText(now)}`;
}

// The text export's file of one form inside a chosen folder. The form id
// passes the same cleaning, so no id can lead out of the folder.
export const exportFileName = (stem, formId) => `${stem}-${safeFileName(formId)}.txt`;

export function csvFileName(jobName, formId) {
  const stem = safeFileName(jobName ?? '');
  return `${stem !== '' ? stem : 'sonuclar'}-${safeFileName(formId)}-sonuc.csv`;
}

// A file inside a folder named by the host's own dialog: the folder's own
// separator ("\" only for a folder written with it alone, as on Windows).
export function inFolder(folder, name) {
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return folder.endsWith(separator) ? folder + name : `${folder}${separator}${name}`;
}
