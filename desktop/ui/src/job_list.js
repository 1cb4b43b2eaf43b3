// The stored jobs as the history and the job picker show them: filtering by
// typed name, the picker's offer and its exact match, and the history's
// summary texts. Free of the DOM.

import { trFold, trNumber, trPlain } from './turkish_text.js';

export const PICKER_OFFERED = 8;

const nameOf = (job) => (typeof job.name === 'string' ? job.name : '');

// The jobs whose name holds the search text, both without their letters'
// marks (trPlain).
export function filterJobs(jobs, search) {
  const q = trPlain(search);
  if (q === '') return jobs;
  return jobs.filter((job) => trPlain(nameOf(job)).includes(q));
}

// {shown, exact}: at most eight matching jobs, and the first job of the whole
// list whose folded name equals the folded typed name (marks and all: the
// exact match adds pages to that job, so "Işık" is never "Isik").
export function pickerOffer(jobs, typed) {
  const s = trFold(typed);
  const exact = s === '' ? null : jobs.find((job) => trFold(nameOf(job)) === s) ?? null;
  return { shown: filterJobs(jobs, typed).slice(0, PICKER_OFFERED), exact };
}

// "{students} öğrenci · ort. puan {avg}[ / 500]"
export function evaluationText(evaluation) {
  const scale = evaluation.scale === 500 ? ' / 500' : '';
  return `${evaluation.students} öğrenci · ort. puan ${trNumber(Number(evaluation.avg_puan) || 0, 1)}${scale}`;
}

export function jobsTotalText(jobs) {
  const pages = jobs.reduce((sum, job) => sum + (Number(job.pages) || 0), 0);
  return `${jobs.length} sınav · toplam ${pages} kağıt`;
}
