// The printed views: the report card of one student, the ranked list of an
// exam or a class, and the copies of a blank sheet. The report card is also
// shown on screen in the evaluation's report card window.

import { html } from './html.js';
import { SINGLE_BOOKLET, answerFields, scoreScale, subjectName } from './answer_key.js';
import { subjectFields } from './results_csv.js';
import { answerBoxes, blankImageAddress, cardFooter, listFooter, studentName } from './report_texts.js';
import { dateText, dateTextOfSeconds, trNumber } from './turkish_text.js';

// What every printed report says about its exam.
export const reportMeta = (job, org, form, key, stats) =>
  ({ exam: job.name, org: org.trim(), form, ek: key, stats, date: dateTextOfSeconds(job.created_at) });

const today = () => dateText(new Date());

export function ReportHeader({ meta, title }) {
  return html`
    <div class="report-header">
      <div>
        ${meta.org && html`<div class="report-org">${meta.org}</div>`}
        <div class="report-title">${title}</div>
      </div>
      <div class="report-exam">
        <div><strong>${meta.exam}</strong></div>
        <div>${meta.date}</div>
      </div>
    </div>`;
}

const Caption = ({ label, value }) => html`
  <div class="report-item"><div class="report-caption">${label}</div><div class="report-value">${value}</div></div>`;

const Tile = ({ label, value, note }) => html`
  <div class="report-tile"><div class="report-caption">${label}</div><div class="report-big">${value}</div><div class="report-note">${note}</div></div>`;

export function ReportCard({ result, meta }) {
  const { form, ek: key, stats } = meta;
  const scale = scoreScale(key);
  const classGroup = stats.classes.find((group) => group.klass === result.klass && result.klass !== '');
  const fields = answerFields(form);
  const sum = (member) => result.subjects.reduce((total, s) => total + s[member], 0);
  const classMean = (field) => trNumber(classGroup?.subjects[field] ?? 0);
  const allMean = (field) => trNumber(stats.all.subjects[field] ?? 0);
  return html`
    <div class="report card">
      <${ReportHeader} meta=${meta} title="Sınav Sonuç Belgesi" />
      <div class="report-student">
        <${Caption} label="Ad soyad" value=${studentName(result)} />
        <${Caption} label="Numara" value=${result.number.trim() || '—'} />
        <${Caption} label="Sınıf / şube" value=${result.klass || '—'} />
        ${result.booklet !== SINGLE_BOOKLET && html`<${Caption} label="Kitapçık" value=${result.booklet} />`}
      </div>
      <div class="report-tiles">
        <${Tile} label="Puan" value=${trNumber(result.puan)} note=${`${scale} üzerinden`} />
        <${Tile} label="Toplam net" value=${trNumber(result.net)} note=${`${result.total} soruda`} />
        <${Tile} label="Genel sıra" value=${result.rank} note=${`${stats.all.count} öğrenci içinde`} />
        ${classGroup && html`
          <${Tile} label="Sınıf sırası" value=${result.classRank} note=${`${result.klass} — ${classGroup.count} öğrenci`} />`}
      </div>
      <table class="report-subjects">
        <thead>
          <tr>
            <th>Ders</th><th>Soru</th><th>Doğru</th><th>Yanlış</th><th>Boş</th><th>Net</th>
            ${classGroup && html`<th>Sınıf ort.</th>`}<th>Genel ort.</th>
          </tr>
        </thead>
        <tbody>
          ${result.subjects.map((s) => html`
            <tr>
              <td>${subjectName(key, s.field)}</td><td>${s.total}</td><td>${s.d}</td><td>${s.y}</td><td>${s.b}</td>
              <td><strong>${trNumber(s.net)}</strong></td>
              ${classGroup && html`<td>${classMean(s.field)}</td>`}<td>${allMean(s.field)}</td>
            </tr>`)}
          <tr class="report-total">
            <td>Toplam</td><td>${sum('total')}</td><td>${sum('d')}</td><td>${sum('y')}</td><td>${sum('b')}</td>
            <td><strong>${trNumber(result.net)}</strong></td>
            ${classGroup && html`<td>${trNumber(classGroup.net)}</td>`}<td>${trNumber(stats.all.net)}</td>
          </tr>
        </tbody>
      </table>
      <div class="report-answers">
        <div class="report-section">Cevaplar</div>
        <div class="report-legend">
          <span class="box correct">A</span>${' doğru '}<span class="box wrong">B<small>A</small></span>${' yanlış (küçük harf: doğru cevap)'}
          <span class="box blank">–<small>A</small></span>${' boş '}<span class="box cancelled">İ</span>${' iptal, doğru sayıldı'}
        </div>
        ${result.subjects.map((s) => {
          const field = fields.find((f) => f.name === s.field);
          if (!field) return null;
          return html`
            <div class="report-answer-row">
              <strong class="report-answer-subject">${subjectName(key, s.field)}</strong>
              <div class="report-boxes">
                ${answerBoxes(result, form, key, field).map((box) => html`
                  <span class=${`box ${box.kind}`} title=${box.title || undefined}>
                    <small class="q">${box.q}</small>${box.shown}${box.correct && html`<small>${box.correct}</small>`}
                  </span>`)}
              </div>
            </div>`;
        })}
      </div>
      <div class="report-footer">${cardFooter(key, scale, today())}</div>
    </div>`;
}

export function ResultList({ results, meta, title }) {
  const fields = subjectFields(results);
  const withClassRank = results.some((r) => r.error === null && r.classRank > 0);
  return html`
    <div class="report list">
      <${ReportHeader} meta=${meta} title=${title} />
      <table class="report-list">
        <thead>
          <tr>
            <th>Sıra</th>${withClassRank && html`<th>Sınıf s.</th>`}<th>Ad soyad</th><th>Numara</th><th>Sınıf</th>
            ${fields.map((field) => html`<th>${subjectName(meta.ek, field)}</th>`)}<th>Net</th><th>Puan</th>
          </tr>
        </thead>
        <tbody>
          ${results.map((r) => html`
            <tr>
              <td>${r.error === null ? r.rank : '—'}</td>
              ${withClassRank && html`<td>${r.error === null && r.classRank > 0 ? r.classRank : ''}</td>`}
              <td>${studentName(r)}</td><td>${r.number.trim()}</td><td>${r.klass}</td>
              ${r.error !== null
                ? html`<td colspan=${fields.length + 2}>${r.error}</td>`
                : html`
                  ${fields.map((field) => {
                    const s = r.subjects.find((subject) => subject.field === field);
                    return html`<td>${s ? html`${trNumber(s.net)} <small>${s.d}/${s.y}/${s.b}</small>` : '—'}</td>`;
                  })}
                  <td><strong>${trNumber(r.net)}</strong></td><td><strong>${trNumber(r.puan)}</strong></td>`}
            </tr>`)}
        </tbody>
      </table>
      <div class="report-footer">${listFooter(meta.stats.all, today())}</div>
    </div>`;
}

export function BlankCopies({ svg, copies }) {
  const address = blankImageAddress(svg);
  return html`${Array.from({ length: copies }, () => html`<div class="p-blank"><img src=${address} alt="" /></div>`)}`;
}
