// Which part of a cell the review panel's crop shows, and at what size.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { CROP_MAX_HEIGHT, CROP_MAX_WIDTH, cellCropBox, cellPitch, inkPart, zoomStep } from '../../src/review_geometry.js';

// A name-letter column of 29 bubbles 20 px across, 30 px from centre to
// centre, at (400, 500): its region spans the centres plus one radius.
const COLUMN = [400, 500, 420, 500 + 28 * 30 + 20];
// The centre of bubble `k` along the column, and the column's centre line.
const along = (k) => 510 + k * 30;
const ACROSS = 410;
const scoresWith = (count, inked, value = 0.9) => Array.from({ length: count }, (_, i) => (inked.includes(i) ? value : 0.05));
const SHEET = { width: 1654, height: 2339, threshold: 0.5 };
// Half a pitch beyond the centres of the outer bubbles shown.
const column = (first, last) => [ACROSS - 45, along(first) - 15, ACROSS + 45, along(last) + 15];

test('the inked part of a cell: its marked bubbles, two neighbours along it and one cell on either side', () => {
  const cases = [
    // [what, region, scores, threshold, longest part along the cell, part]
    ['one mark in a column', COLUMN, scoresWith(29, [10]), 0.5, Infinity, column(8, 12)],
    ['a mark on the first bubble has no neighbour above', COLUMN, scoresWith(29, [0]), 0.5, Infinity, column(0, 2)],
    ['a mark on the last bubble has none below', COLUMN, scoresWith(29, [28]), 0.5, Infinity, column(26, 28)],
    ['a double mark spans both', COLUMN, scoresWith(29, [3, 5]), 0.5, Infinity, column(1, 7)],
    ['a faint mark below the threshold: the darkest bubble', COLUMN, scoresWith(29, [7], 0.3), 0.5, Infinity, column(5, 9)],
    ['marks far apart: as many whole bubbles as fit, from the first', COLUMN, scoresWith(29, [1, 27]), 0.5, 300, column(0, 9)],
    ['not even one bubble fits: one all the same', COLUMN, scoresWith(29, [4]), 0.5, 10, column(2, 2)],
    // 10 bubbles 30 px high, 40 px apart: centres at x 115 + 40 k, y 65.
    ['a wide row runs along x', [100, 50, 100 + 9 * 40 + 30, 80], scoresWith(10, [4]), 0.5, Infinity,
      [115 + 1.5 * 40, 65 - 60, 115 + 6.5 * 40, 65 + 60]],
    ['no ink at all', COLUMN, Array(29).fill(0), 0.5, Infinity, null],
    ['no scores', COLUMN, [], 0.5, Infinity, null],
    ['a score that is no number', COLUMN, [0.1, null, 0.9], 0.5, Infinity, null],
  ];
  for (const [what, region, scores, threshold, maxAlong, part] of cases) {
    const found = inkPart(region, scores, threshold, maxAlong);
    if (part === null) assert.equal(found, null, what);
    else assert.ok(found.every((v, i) => Math.abs(v - part[i]) < 1e-9), `${what}: ${found} is not ${part}`);
  }
});

// The page rectangle a crop shows: [left, top, right, bottom].
const shownPart = (box) => {
  const left = -box.offsetX / box.scale;
  const top = -box.offsetY / box.scale;
  return [left, top, left + box.width / box.scale, top + box.height / box.scale];
};

test('the crop keeps the whole cell unless that is below half size', () => {
  const cases = [
    // [what, cell, expected scale, expected box width x height, first page row shown]
    ['a small cell at full size', { region: [100, 200, 120, 220], scores: [0.9] }, 1, [36, 36], 192],
    ['a wide answer row above half size keeps the whole row', { region: [100, 200, 600, 240], scores: scoresWith(5, [2]) },
      300 / 516, [300, 56 * 300 / 516], 192],
    ['a tall column shows the part around its mark at full size', { region: COLUMN, scores: scoresWith(29, [10]) },
      1, [90, 150], along(8) - 15],
    ['a tall column without scores keeps the whole column', { region: COLUMN, scores: [] },
      150 / (28 * 30 + 20 + 16), [36 * 150 / (28 * 30 + 36), 150], 492],
    ['marks far apart: half size, the bubbles from the upper mark that fit', { region: COLUMN, scores: scoresWith(29, [1, 27]) },
      0.5, [45, CROP_MAX_HEIGHT], along(0) - 15],
  ];
  for (const [what, cell, scale, [width, height], top] of cases) {
    const box = cellCropBox(cell, SHEET);
    assert.ok(Math.abs(box.scale - scale) < 1e-9, `${what}: scale ${box.scale}`);
    assert.ok(Math.abs(box.width - width) < 1e-9 && Math.abs(box.height - height) < 1e-9, `${what}: ${box.width} x ${box.height}`);
    assert.ok(box.width <= CROP_MAX_WIDTH && box.height <= CROP_MAX_HEIGHT, what);
    assert.ok(Math.abs(-box.offsetY / box.scale - top) < 1e-9, `${what}: top ${-box.offsetY / box.scale}`);
    assert.equal(box.imageWidth, SHEET.width * box.scale, what);
  }
});

// A column `dx` pixels beside COLUMN.
const beside = (dx) => ({ region: [COLUMN[0] + dx, COLUMN[1], COLUMN[2] + dx, COLUMN[3]] });

test('the pitch of the cells beside a cell: the nearest centre line of its field', () => {
  const cases = [
    // [what, siblings, pitch]
    ['no siblings', [], null],
    ['only itself', [{ region: COLUMN }], null],
    ['columns 30 px apart', [beside(-30), { region: COLUMN }, beside(30), beside(60)], 30],
    ['columns 42 px apart, the nearest on one side', [{ region: COLUMN }, beside(42), beside(84)], 42],
    ['rows of another block on the same line are no neighbours', [{ region: [100, 50, 490, 80] }, { region: [700, 50, 1090, 80] },
      { region: [100, 95, 490, 125] }], 45],
    ['cells without a region are left out', [{ region: null }, {}, beside(36)], 36],
  ];
  for (const [what, siblings, pitch] of cases) {
    const region = siblings[0]?.region?.[1] === 50 ? [100, 50, 490, 80] : COLUMN;
    assert.equal(cellPitch(region, siblings), pitch, what);
  }
});

test('the crop of a tall cell cuts no bubble of its own or of the cells beside it', () => {
  const RADIUS = 10;
  const marks = [[10], [0], [28], [3, 5], [1, 27], [14, 15, 16]];
  // The columns of a field lie as far apart as their bubbles, or farther.
  for (const [inked, spacing] of marks.flatMap((m) => [[m, 30], [m, 42]])) {
    const siblings = [beside(-spacing), { region: COLUMN }, beside(spacing)];
    const box = cellCropBox({ region: COLUMN, scores: scoresWith(29, inked) }, SHEET, siblings);
    const [left, top, right, bottom] = shownPart(box);
    assert.ok(box.scale >= 0.5, `${inked}: scale ${box.scale}`);
    assert.ok(left <= ACROSS - spacing - RADIUS && right >= ACROSS + spacing + RADIUS, `${inked}: the cells beside are shown whole`);
    // Each bubble of this column and of the two beside it on either side is shown whole or not at all.
    for (let k = 0; k < 29; k += 1) {
      for (const x of [-2, -1, 0, 1, 2].map((j) => ACROSS + j * spacing)) {
        const y = along(k);
        const meets = x + RADIUS > left && x - RADIUS < right && y + RADIUS > top && y - RADIUS < bottom;
        const inside = x - RADIUS >= left && x + RADIUS <= right && y - RADIUS >= top && y + RADIUS <= bottom;
        assert.ok(!meets || inside, `${inked}: the bubble at (${x}, ${y}) is cut by ${[left, top, right, bottom]}`);
      }
    }
    for (const k of inked.filter((i) => along(i) < bottom)) assert.ok(along(k) > top, `${inked}: mark ${k} is shown`);
  }
});

test('the scanned page zooms in steps and stays within them', () => {
  const cases = [[1, 1, 1.5], [1.5, 1, 2], [4, 1, 4], [1, -1, 1], [3, -1, 2], [1.2, 1, 1.5], [1.2, -1, 1]];
  for (const [zoom, direction, next] of cases) assert.equal(zoomStep(zoom, direction), next, `${zoom} ${direction}`);
});
