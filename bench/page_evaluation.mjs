// Times the evaluation of a 2,000-sheet exam in the page: the scoring,
// ranking, class and item statistics in node, then the whole evaluation tab
// (figures, charts, table) redrawn in Chromium against the real program
// after one keystroke in the answer key. Prints milliseconds; not a test.
//
//   node bench/page_evaluation.mjs [path of the kavrin program]

import { performance } from 'node:perf_hooks';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBrowser, startProgram } from '../desktop/ui/tests/browser/harness.js';
import { evaluate } from '../desktop/ui/src/scoring.js';
import { classStats, evaluationSummary, itemStats, resultsOverview } from '../desktop/ui/src/statistics.js';

const SHEETS = 2000;
const ROUNDS = 5;
const root = join(fileURLToPath(import.meta.url), '..', '..');
const programPath = process.argv[2] ?? join(root, 'build', 'desktop', 'kavrin');

// A seeded generator, so every run scores the same exam.
function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

// Rows of a form with a name, class, section, booklet and answer fields, as the page list holds them.
function makeRows(form, count) {
  const random = generator(17);
  const cells = (text) => [...text].map((c, i) => ({
    index: i + 1, value: c === ' ' ? null : c, status: c === ' ' ? 'blank' : 'ok', scores: [], region: [0, 0, 1, 1],
  }));
  const pick = (values) => values[Math.floor(random() * values.length)];
  return Array.from({ length: count }, (_, i) => ({
    session: '1', page: i + 1, key: `1-${i + 1}`, form: form.id, image: '', control: null, form_confident: true,
    error: null, edited: [],
    sheet: {
      threshold: 0, marks_found: 0, marks_expected: 0, marks_matched: 0, millis: 0, width: 1, height: 1,
      fields: form.fields.map((f) => {
        let text = '';
        if (f.name === 'ad_soyad') text = `ÖĞRENCİ ${i}`;
        else if (f.name === 'sinif') text = pick(['9', '10', '11']);
        else if (f.name === 'sube') text = pick(['A', 'B', 'C']);
        else if (f.name === 'kitapcik') text = pick(['A', 'B']);
        else if (f.kind === 'answers') text = Array.from({ length: f.rows }, () => (random() < 0.1 ? ' ' : pick(f.values))).join('');
        return { name: f.name, kind: f.kind, cells: cells(text) };
      }),
    },
  }));
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const program = await startProgram(programPath);
  const browser = await startBrowser(program.home);
  try {
    const page = browser.pages()[0] ?? (await browser.newPage());
    await page.goto(program.launch.boot);
    const info = await page.evaluate(async () => (await import('/assets/host.js')).call('app_info'));
    const form = info.forms.find((f) => f.id === 'kavrin-40');
    const rows = makeRows(form, SHEETS);
    const answerField = form.fields.find((f) => f.kind === 'answers');
    const keyText = 'ABCDE'.repeat(8).slice(0, answerField.rows);
    const key = { penalty: 4, scale: 100, keySheets: [], forms: { [form.id]: { A: { [answerField.name]: keyText }, B: { [answerField.name]: keyText } } } };

    const computing = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      const start = performance.now();
      const results = evaluate(rows, form, key);
      const stats = classStats(results);
      evaluationSummary(results, stats, key);
      resultsOverview(results, key);
      itemStats(results, form, key, 'A');
      computing.push(performance.now() - start);
    }
    console.log(`scores, ranks and statistics of ${SHEETS} sheets in node: ${median(computing).toFixed(1)} ms`);

    await page.evaluate(async (rowList) => {
      const { render } = await import('/assets/vendor/preact.js');
      const { html } = await import('/assets/html.js');
      const { call } = await import('/assets/host.js');
      const { EvaluationPanel } = await import('/assets/evaluation_panel.js');
      const app = await call('app_info');
      const mount = document.getElementById('root');
      render(null, mount);
      render(html`<${EvaluationPanel} job=${{ id: '1', name: 'Ölçüm', created_at: 0 }} rows=${rowList} info=${app}
        message=${() => {}} />`, mount);
    }, rows);
    const inputs = page.locator('.key-input');
    await inputs.first().waitFor();
    await inputs.nth(1).fill(keyText);

    // One keystroke in booklet A's key: every figure, chart and row is made anew.
    const drawing = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      const text = round % 2 === 0 ? keyText : `${keyText.slice(0, -1)}-`;
      drawing.push(await page.evaluate(async (typed) => {
        const input = document.querySelectorAll('.key-input')[0];
        const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
        const start = performance.now();
        input.value = typed;
        input.dispatchEvent(new Event('input', { bubbles: true }));
        await frame();
        await frame();
        return performance.now() - start;
      }, text));
    }
    const rowsShown = await page.locator('table.results tbody tr').count();
    console.log(`evaluation tab redrawn over ${rowsShown} result rows in Chromium: ${median(drawing).toFixed(1)} ms`);
  } finally {
    await browser.close();
    await program.stop();
  }
}

await main();
