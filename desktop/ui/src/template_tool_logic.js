// The decisions of the template tool view, apart from the screen: the grid of
// printed bubbles inside a drawn frame, the field a grid most likely is, the
// values a field needs, the export profile made from the fields, and the
// draft kept in local storage. All pure but the draft's storage access.

import { fieldLabel } from './sheet_fields.js';

export const DRAFT_KEY = 'kavrin-sablon-taslak';

// The capital letters of the Turkish alphabet in order.
export const TURKISH_LETTERS = [...'ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ'];

export const KNOWN_FIELD_NAMES = [
  'ad_soyad', 'okul_kodu', 'ogrenci_no', 'tc', 'grup_no', 'kitapcik', 'oturum', 'sinif', 'sube', 'alan',
  'turkce', 'sosyal', 'matematik', 'fen', 'ders1', 'ders2', 'ders3', 'ders4',
];

// Field i is drawn in colour i mod 8.
export const FIELD_COLORS = ['#2459d6', '#1f8a4c', '#b25e00', '#8a3ffc', '#c0262d', '#00857a', '#6b4b00', '#d02670'];

export const FIELD_KINDS = [
  { kind: 'columns', label: 'Sütunlu (numara, ad)', order: 'yukarıdan aşağı satırlar' },
  { kind: 'choice', label: 'Tek seçim (kitapçık, sınıf)', order: 'sırayla seçenekler' },
  { kind: 'answers', label: 'Cevaplar (soru × şık)', order: 'soldan sağa şıklar' },
];

const digits = () => Array.from({ length: 10 }, (_, i) => String(i));
const numbers = (n) => Array.from({ length: Math.max(0, n) }, (_, i) => String(i + 1));
const letters = (alphabet, n) => [...alphabet].slice(0, Math.max(0, n));

// The presets offered in the values selection ("Özel" is typed, not chosen).
export const VALUE_PRESETS = [
  { id: 'digits', label: 'Rakam 0–9', values: () => digits() },
  { id: 'tr', label: 'Türkçe harfler (29)', values: () => [...TURKISH_LETTERS] },
  { id: 'abc', label: 'A, B, C, …', values: (n) => letters('ABCDEFGH', n) },
  { id: 'num', label: '1, 2, 3, …', values: (n) => numbers(n) },
];

export function presetValues(id, n) {
  const preset = VALUE_PRESETS.find((p) => p.id === id);
  return preset ? preset.values(n) : [];
}

// How many values a field needs: one per row of a "columns" field, one per
// option of an "answers" field, one per bubble of a "choice" field.
export function expectedValueCount(field) {
  if (field.kind === 'columns') return field.rows;
  if (field.kind === 'answers') return field.cols;
  return field.rows * field.cols;
}

export function kindOrder(kind) {
  return FIELD_KINDS.find((k) => k.kind === kind)?.order ?? '';
}

// The rows and columns of the detected rings whose centres lie in `rect`,
// with `t` (the bubble radius) as the tolerance. Rows much shorter than the
// usual one (a stray ring caught at the frame's edge) are not counted.
export function detectGrid(rings, rect, t) {
  const [x0, y0, x1, y1] = rect;
  const inside = rings
    .filter(([x, y]) => x >= x0 && x <= x1 && y >= y0 && y <= y1)
    .sort((a, b) => a[1] - b[1]);
  const rows = [];
  for (const ring of inside) {
    const last = rows[rows.length - 1];
    if (last && ring[1] - last.sum / last.rings.length <= t) {
      last.rings.push(ring);
      last.sum += ring[1];
    } else {
      rows.push({ rings: [ring], sum: ring[1] });
    }
  }
  const sizes = rows.map((row) => row.rings.length).sort((a, b) => a - b);
  const usual = sizes.length > 0 ? sizes[Math.floor(sizes.length / 2)] : 0;
  const kept = rows.filter((row) => row.rings.length >= Math.max(1, 0.4 * usual));
  let cols = 0;
  for (const row of kept) {
    const xs = row.rings.map((ring) => ring[0]).sort((a, b) => a - b);
    let count = xs.length > 0 ? 1 : 0;
    for (let i = 1; i < xs.length; i += 1) if (xs[i] - xs[i - 1] > t) count += 1;
    cols = Math.max(cols, count);
  }
  return { rows: kept.length, cols, count: inside.length };
}

// The field a grid of `rows` x `cols` bubbles most likely is, named after
// the fields already defined.
export function guessField(rows, cols, fields) {
  const r = fields.length + 1;
  const base = { rows, cols, first_question: 1 };
  if (rows === 1 || cols === 1) {
    const n = Math.max(rows, cols);
    const values = [...letters('ABCDEFGHIJ', n), ...Array.from({ length: Math.max(0, n - 10) }, (_, i) => String(i + 11))];
    return { ...base, name: `secim${r}`, kind: 'choice', values };
  }
  if (rows === 10) return { ...base, name: `numara${r}`, kind: 'columns', values: digits() };
  if (rows === 29) return { ...base, name: 'ad_soyad', kind: 'columns', values: [...TURKISH_LETTERS] };
  if (cols <= 6 && rows > cols) {
    const k = fields.filter((f) => f.kind === 'answers').length + 1;
    return { ...base, name: `ders${k}`, kind: 'answers', values: letters('ABCDEF', cols) };
  }
  return { ...base, name: `alan${r}`, kind: 'columns', values: Array.from({ length: rows }, (_, i) => String(i)) };
}

// The fields side by side in list order, each as wide as its text.
export function defaultProfile(fields, packageName) {
  let start = 0;
  const columns = fields.map((field) => {
    const width = field.kind === 'columns' ? field.cols : field.kind === 'answers' ? field.rows : 1;
    const column = { field: field.name, start, width };
    start += width;
    return column;
  });
  return {
    name: `${packageName || 'Form'} TXT`,
    line_width: start,
    encoding: 'windows-1254',
    crlf: true,
    blank: ' ',
    multi: '*',
    columns,
    notes: [columns.map((c) => `${fieldLabel(c.field)} ${c.start + 1}-${c.start + c.width}`).join(', ')],
  };
}

// The profile sent with the package: the typed text when it parses, else the generated one.
export function exportProfile(typed, fields, packageName) {
  if (typed != null) {
    try {
      return JSON.parse(typed);
    } catch {
      // Not JSON (yet): the generated profile stands until it parses.
    }
  }
  return defaultProfile(fields, packageName);
}

// The definition the builder receives.
export function formSpec(fields, meta) {
  return { id: meta.id || 'taslak', name: meta.name || 'Taslak', fields };
}

export function pointInRect([x, y], [x0, y0, x1, y1]) {
  return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

// The index of the smallest field whose frame holds the point (the first on
// a tie), or -1.
export function fieldAt(fields, point) {
  let best = -1;
  let bestArea = Infinity;
  fields.forEach((field, index) => {
    if (!pointInRect(point, field.rect)) return;
    const [x0, y0, x1, y1] = field.rect;
    const area = (x1 - x0) * (y1 - y0);
    if (area < bestArea) {
      best = index;
      bestArea = area;
    }
  });
  return best;
}

// The frame of two corners, in whole page pixels.
export function frameRect(a, b) {
  return [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[0], b[0]), Math.max(a[1], b[1])].map(Math.round);
}

// Smaller frames are clicks (page pixels, whatever the zoom).
export const MIN_FRAME = 20;

export function isClick(rect) {
  return rect[2] - rect[0] < MIN_FRAME || rect[3] - rect[1] < MIN_FRAME;
}

export const ZOOM_MIN = 0.15;
export const ZOOM_MAX = 2;
export const ZOOM_STEP = 1.25;
export const zoomOut = (zoom) => Math.max(ZOOM_MIN, zoom / ZOOM_STEP);
export const zoomIn = (zoom) => Math.min(ZOOM_MAX, zoom * ZOOM_STEP);
// An analysed page opens about 900 screen pixels high, never above half size.
export const openingZoom = (height) => Math.min(0.5, 900 / height);

export const defaultMeta = () => ({ id: '', name: '', publisher: '', version: 1 });

// The stored draft, or none when it is missing or unreadable.
export function readDraft(storage) {
  try {
    const draft = JSON.parse(storage.getItem(DRAFT_KEY));
    if (!draft || !Array.isArray(draft.fields) || typeof draft.meta !== 'object' || draft.meta === null) return null;
    // A field without a frame of four numbers cannot be drawn or built again.
    const fields = draft.fields.filter((f) => f && Array.isArray(f.rect) && f.rect.length === 4
      && f.rect.every((v) => typeof v === 'number'));
    // Only the members of a draft's metadata, each of its own type: the
    // storage may hold what another program on this port wrote.
    const meta = defaultMeta();
    for (const [name, value] of Object.entries(meta)) {
      if (typeof draft.meta[name] === typeof value) meta[name] = draft.meta[name];
    }
    return { fields, meta };
  } catch {
    return null;
  }
}

export function writeDraft(storage, fields, meta) {
  try {
    storage.setItem(DRAFT_KEY, JSON.stringify({ fields, meta }));
  } catch {
    // A full or refused storage loses only the draft.
  }
}

// One character per cell of a trial read: "*" for a double mark, else the value, else "·".
export function trialCells(field) {
  if (!field.cells || field.cells.length === 0) return '—';
  return field.cells.map((cell) => (cell.status === 'multi' ? '*' : cell.value ?? '·')).join('');
}

export function packageFileName(meta) {
  return `${meta.id || 'form'}-v${meta.version}.json`;
}

// Ready for a trial read and a package: a blank form analysed, fields, and a
// build that placed every one of them.
// The trial read and the package commands use the template the program built
// last: they are offered only once that build is the one of the definition on
// screen (`definition`, as sent to the builder), so a field drawn a moment ago
// is never left out of them.
export function isReady(analysis, fields, build, definition) {
  return Boolean(analysis) && fields.length > 0 && Boolean(build) && build.definition === definition
    && build.errors.length === 0;
}

export function notReadyText(build, fields) {
  if (build && build.errors.length > 0) return `${build.errors.length} alan oturmadı; düzeltin.`;
  if (fields.length > 0) return 'Şablon hazırlanıyor…';
  return 'En az bir alan tanımlayın.';
}

// The typed values text: split at commas, each piece trimmed, empty ones dropped.
export function splitValues(text) {
  return text.split(',').map((v) => v.trim()).filter((v) => v !== '');
}
