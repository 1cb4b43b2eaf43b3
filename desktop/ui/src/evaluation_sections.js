// The sections of the evaluation under the key editor: the ranked results
// table, the overview with its two charts, the class comparison and the
// per-question analysis. Each draws figures computed in statistics.js.

import { useLayoutEffect, useRef, useState } from './vendor/hooks.js';
import { html } from './html.js';
import { SINGLE_BOOKLET, answerFields, keyedBooklets, scoreScale, subjectName } from './answer_key.js';
import { itemStats, resultsOverview } from './statistics.js';
import { studentName } from './report_texts.js';
import { trNumber, wholePercent } from './turkish_text.js';
import { WINDOW_FROM_ROWS, rowWindow } from './row_window.js';

const AXIS_STEPS = [0, 0.2, 0.4, 0.6, 0.8, 1];
const GOOD_SHARE = 70;  // percent correct from which a question is green
const FAIR_SHARE = 40;  // and amber

const clamp01 = (x) => Math.min(1, Math.max(0, x));
const Bar = ({ share, kind = '' }) => html`
  <span class=${`bar ${kind}`}><span class="bar-fill" style=${{ width: `${clamp01(share) * 100}%` }}></span></span>`;

function Tile({ label, value, note, title }) {
  return html`
    <div class="tile">
      <div class="tile-label">${label}</div>
      <div class="tile-value">${value}</div>
      <div class="tile-note" title=${title}>${note}</div>
    </div>`;
}

export function ResultsOverview({ results, keyValue }) {
  const o = resultsOverview(results, keyValue);
  if (!o) return null;
  const subjectLabel = (s) => subjectName(keyValue, s.field);
  const topName = o.top.name.trim() || `${o.top.sheet.page}. kağıt`;
  const nonEmpty = o.bins.filter((b) => b.count > 0).map((b) => `${b.from}–${b.to}: ${b.count}`).join(', ');
  return html`
    <section class="overview" aria-label="Sonuç özeti">
      <div class="tiles">
        <${Tile} label="Öğrenci" value=${o.scored}
          note=${o.failed > 0 ? `${o.failed} kağıt değerlendirilemedi` : 'hepsi değerlendirildi'} />
        <${Tile} label="Ortalama puan" value=${trNumber(o.meanScore, 1)}
          note=${`medyan ${trNumber(o.medianScore, 1)} · ${o.scale} üzerinden`} />
        <${Tile} label="Ortalama net" value=${trNumber(o.meanNet, 1)} note=${`${o.questions} soruda`} />
        <${Tile} label="En yüksek puan" value=${trNumber(o.top.puan, 1)}
          note=${topName} title=${o.top.name} />
      </div>
      <div class="charts">
        <figure class="chart histogram" aria-label=${`Puan dağılımı: ${nonEmpty}`}>
          <figcaption><strong>Puan dağılımı</strong> <span class="muted">Öğrenci sayısı, ${o.width} puanlık dilimler</span></figcaption>
          <div class="columns">
            ${o.bins.map((b) => html`
              <div class="column" title=${`${b.from}–${b.to} puan: ${b.count} öğrenci`}>
                <span class="column-count">${b.count > 0 ? b.count : ''}</span>
                <span class="column-bar" style=${{ height: `${(b.count / o.largestBin) * 100}%` }}></span>
              </div>`)}
            <div class="mean-marker" style=${{ left: `${clamp01(o.meanScore / o.scale) * 100}%` }}
              title=${`Ortalama ${trNumber(o.meanScore, 1)}`}><span>ort. ${trNumber(o.meanScore, 1)}</span></div>
          </div>
          <div class="axis">
            ${AXIS_STEPS.map((step) => html`<span style=${{ left: `${step * 100}%` }}>${step * o.scale}</span>`)}
          </div>
        </figure>
        <figure class="chart subjects">
          <figcaption><strong>Ders başarısı</strong> <span class="muted">Ortalama net ÷ soru sayısı</span></figcaption>
          ${o.subjects.map((s) => html`
            <div class="subject-row"
              title=${`${subjectLabel(s)}: ortalama ${trNumber(s.meanNet)} net, ${trNumber(s.meanCorrect, 1)} doğru (${s.questions} soru)`}>
              <span class="subject-name">${subjectLabel(s)}</span>
              <${Bar} share=${s.success} />
              <strong>%${wholePercent(s.success)}</strong>
              <span class="muted">${trNumber(s.meanNet, 1)}/${s.questions} net</span>
            </div>`)}
          ${o.subjects.length > 1 && o.best !== o.weakest && html`
            <p class="muted">En iyi: <strong>${subjectLabel(o.best)}</strong> · en çok çalışılması gereken: <strong>${subjectLabel(o.weakest)}</strong></p>`}
        </figure>
      </div>
    </section>`;
}

export function ClassComparison({ stats, keyValue }) {
  const scale = scoreScale(keyValue);
  const fields = Object.keys(stats.all.subjects);
  const Row = ({ group, label, total }) => html`
    <tr class=${total ? 'total' : ''}>
      <td>${label}</td><td>${group.count}</td>
      ${fields.map((field) => html`<td>${field in group.subjects ? trNumber(group.subjects[field]) : '—'}</td>`)}
      <td><strong>${trNumber(group.net)}</strong></td>
      <td title=${`Ortalama puan ${trNumber(group.puan)}`}><${Bar} share=${group.puan / scale} /> <strong>${trNumber(group.puan)}</strong></td>
    </tr>`;
  return html`
    <section class="class-comparison">
      <h2>Sınıf karşılaştırması</h2>
      <p class="muted">Ders sütunlarında ortalama net. Bir sınıfın listesini ve karnelerini yukarıdan sınıfı seçerek yazdırabilirsiniz.</p>
      <table class="grid">
        <thead>
          <tr><th>Sınıf</th><th>Öğrenci</th>${fields.map((f) => html`<th>${subjectName(keyValue, f)}</th>`)}<th>Ort. net</th><th>Ort. puan</th></tr>
        </thead>
        <tbody>
          ${stats.classes.map((group) => html`<${Row} group=${group} label=${group.klass} />`)}
          <${Row} group=${stats.all} label="Tüm sınav" total=${true} />
        </tbody>
      </table>
    </section>`;
}

export function ItemAnalysis({ form, keyValue, results }) {
  const [picked, setPicked] = useState(null);
  const offered = keyedBooklets(form, keyValue);
  if (offered.length === 0) return null;
  const booklet = offered.includes(picked) ? picked : offered[0];
  const stats = itemStats(results, form, keyValue, booklet);
  return html`
    <section class="item-analysis">
      <div class="section-head">
        <h2>Soru analizi</h2>
        ${offered.length > 1 && html`
          <select aria-label="Kitapçık" value=${booklet} onChange=${(e) => setPicked(e.currentTarget.value)}>
            ${offered.map((b) => html`<option value=${b}>${b} kitapçığı</option>`)}
          </select>`}
      </div>
      <p class="muted">Her kutu bir soru: üstte soru no ve doğru cevap, altta doğru yapanların oranı. Kırmızılar çoğunluğun yapamadığı sorular.</p>
      ${answerFields(form).filter((field) => stats[field.name]).map((field) => html`
        <div class="item-row">
          <span class="subject-name">${subjectName(keyValue, field.name)}</span>
          <div class="item-boxes">
            ${stats[field.name].map((item) => {
              const n = item.d + item.y + item.b;
              const p = n === 0 ? 0 : wholePercent(item.d / n);
              let tone = 'red';
              if (n > 0 && p >= GOOD_SHARE) tone = 'green';
              else if (n > 0 && p >= FAIR_SHARE) tone = 'amber';
              const shownKey = item.key === '*' ? '✕' : item.key;
              return html`
                <div class=${`item ${tone}`} title=${`${item.q}. soru — cevap ${item.key}: ${item.d} doğru, ${item.y} yanlış, ${item.b} boş`}>
                  <div class="item-top">${item.q}${shownKey}</div>
                  <div class="item-share">${n === 0 ? '—' : `%${p}`}</div>
                </div>`;
            })}
          </div>
        </div>`)}
    </section>`;
}

// The element whose scrolling moves `node`: its nearest ancestor that scrolls.
function scrollerOf(node) {
  for (let parent = node?.parentElement; parent; parent = parent.parentElement) {
    const { overflowY } = getComputedStyle(parent);
    if (overflowY === 'auto' || overflowY === 'scroll') return parent;
  }
  return document.scrollingElement;
}

// Which rows of the results table are drawn: in a large exam only those in
// view of the panel's scrolling, as in the page table (row_window.js), so
// that results drawn anew after a key change cost the rows in view alone.
function useResultsWindow(table, count) {
  const [view, setView] = useState({ top: 0, height: 0, row: 0 });
  const windowed = count >= WINDOW_FROM_ROWS;
  useLayoutEffect(() => {
    if (!windowed) return undefined;
    const box = scrollerOf(table.current);
    const measure = () => {
      const body = table.current?.tBodies[0];
      if (!body) return;
      const drawn = body.querySelector('tr[data-key]');
      const row = drawn ? drawn.getBoundingClientRect().height : 0;
      const viewTop = box === document.scrollingElement ? 0 : box.getBoundingClientRect().top;
      const top = Math.max(0, viewTop - body.getBoundingClientRect().top);
      const next = { top, height: box.clientHeight, row };
      setView((old) => (JSON.stringify(rowWindow(count, old.top, old.height, old.row))
        === JSON.stringify(rowWindow(count, next.top, next.height, next.row)) && old.row === next.row ? old : next));
    };
    measure();
    let frame = 0;
    const onScroll = () => {
      if (!frame) frame = requestAnimationFrame(() => { frame = 0; measure(); });
    };
    const target = box === document.scrollingElement ? window : box;
    target.addEventListener('scroll', onScroll, { passive: true });
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    return () => {
      target.removeEventListener('scroll', onScroll);
      observer.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [windowed, count]);
  return { ...rowWindow(count, view.top, view.height, view.row), row: view.row };
}

export function ResultsTable({ results, keyValue, subjects, manyClasses, openCard }) {
  const scale = scoreScale(keyValue);
  const table = useRef(null);
  const { first, end, row } = useResultsWindow(table, results.length);
  const columns = subjects.length + 5;
  const spacer = (rows) => rows > 0 && row > 0 && html`
    <tr class="window-spacer" aria-hidden="true"><td colspan=${columns} style=${{ height: `${rows * row}px` }}></td></tr>`;
  // A row reached by Tab is brought into view, so that the rows after it are drawn.
  const onFocus = (event) => event.target.closest('tr')?.scrollIntoView({ block: 'nearest' });
  return html`
    <table ref=${table} class="grid results" aria-rowcount=${results.length + 1} onfocusin=${onFocus}>
      <thead>
        <tr aria-rowindex="1">
          <th>Sıra</th><th>Öğrenci</th>
          ${subjects.map((field) => html`<th title="Net · doğru/yanlış/boş">${subjectName(keyValue, field.name)}</th>`)}
          <th>Net</th><th>Puan</th><th></th>
        </tr>
      </thead>
      <tbody>
        ${spacer(first)}
        ${results.slice(first, end).map((r, i) => {
          const scored = r.error === null;
          const details = [r.number.trim(), r.klass, r.booklet !== SINGLE_BOOKLET && r.booklet ? `${r.booklet} kitapçığı` : '']
            .filter((t) => t !== '').join(' · ');
          const classNote = r.classRank > 0 && manyClasses ? ` · sınıfta ${r.classRank}.` : '';
          let rankClass = 'rank';
          if (r.rank === 1) rankClass += ' first';
          else if (r.rank === 2 || r.rank === 3) rankClass += ' podium';
          return html`
            <tr key=${r.sheet.key} data-key=${r.sheet.key} aria-rowindex=${first + i + 2} class=${scored ? 'clickable' : ''}
              onClick=${scored ? () => openCard(r.sheet.key) : undefined}>
              <td>${scored
                ? html`<span class=${rankClass} title=${r.classRank > 0 ? `Sınıf sırası: ${r.classRank}` : undefined}>${r.rank}</span>`
                : '—'}</td>
              <td><strong>${studentName(r)}</strong><div class="muted small">${details}${classNote}</div></td>
              ${scored
                ? html`
                  ${subjects.map((field) => {
                    const s = r.subjects.find((subject) => subject.field === field.name);
                    if (!s) return html`<td>—</td>`;
                    return html`<td title=${`${s.d} doğru, ${s.y} yanlış, ${s.b} boş`}>
                      <strong>${trNumber(s.net)}</strong>
                      <${Bar} share=${s.total === 0 ? 0 : Math.max(0, s.net) / s.total} />
                      <span class="muted small">${s.d}/${s.y}/${s.b}</span>
                    </td>`;
                  })}
                  <td><strong>${trNumber(r.net)}</strong></td>
                  <td><${Bar} share=${r.puan / scale} kind="score" /> <strong>${trNumber(r.puan)}</strong></td>
                  <td><button class="link" aria-label=${`Karne: ${studentName(r)}`}
                    onClick=${(e) => { e.stopPropagation(); openCard(r.sheet.key); }}>Karne →</button></td>`
                : html`<td colspan=${subjects.length + 3}><span class="badge warn">${r.error}</span></td>`}
            </tr>`;
        })}
        ${spacer(results.length - end)}
      </tbody>
    </table>`;
}
