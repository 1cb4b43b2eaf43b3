// Which part of a cell the review panel's crop shows, and at what size.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { CROP_MAX_HEIGHT, CROP_MAX_WIDTH, cellCropBox, inkPart, zoomStep } from '../../src/review_geometry.js';

// A name-letter column of 29 bubbles, 20 px wide and 29 x 30 px tall, at (400, 500).
const COLUMN = [400, 500, 420, 500 + 29 * 30];
const scoresWith = (count, inked, value = 0.9) => Array.from({ length: count }, (_, i) => (inked.includes(i) ? value : 0.05));
const SHEET = { width: 1654, height: 2339, threshold: 0.5 };

test('the inked part of a cell: its marked bubbles and one neighbour on either side', () => {
  const cases = [
    // [what, region, scores, threshold, part]
    ['one mark in a column', COLUMN, scoresWith(29, [10]), 0.5, [400, 500 + 9 * 30, 420, 500 + 12 * 30]],
    ['a mark on the first bubble has no neighbour above', COLUMN, scoresWith(29, [0]), 0.5, [400, 500, 420, 500 + 2 * 30]],
    ['a mark on the last bubble has none below', COLUMN, scoresWith(29, [28]), 0.5, [400, 500 + 27 * 30, 420, 500 + 29 * 30]],
    ['a double mark spans both', COLUMN, scoresWith(29, [3, 5]), 0.5, [400, 500 + 2 * 30, 420, 500 + 7 * 30]],
    ['a faint mark below the threshold: the darkest bubble', COLUMN, scoresWith(29, [7], 0.3), 0.5, [400, 500 + 6 * 30, 420, 500 + 9 * 30]],
    ['a wide row runs along x', [100, 50, 100 + 10 * 40, 80], scoresWith(10, [4]), 0.5, [100 + 3 * 40, 50, 100 + 6 * 40, 80]],
    ['no ink at all', COLUMN, Array(29).fill(0), 0.5, null],
    ['no scores', COLUMN, [], 0.5, null],
    ['a score that is no number', COLUMN, [0.1, null, 0.9], 0.5, null],
  ];
  for (const [what, region, scores, threshold, part] of cases) {
    assert.deepEqual(inkPart(region, scores, threshold), part, what);
  }
});

test('the crop keeps the whole cell unless that is below half size', () => {
  const cases = [
    // [what, cell, expected scale, expected box width x height, first page row shown]
    ['a small cell at full size', { region: [100, 200, 120, 220], scores: [0.9] }, 1, [36, 36], 192],
    ['a wide answer row above half size keeps the whole row', { region: [100, 200, 600, 240], scores: scoresWith(5, [2]) },
      300 / 516, [300, 56 * 300 / 516], 192],
    ['a tall column shows the part around its mark at full size', { region: COLUMN, scores: scoresWith(29, [10]) },
      1, [36, 3 * 30 + 16], 500 + 9 * 30 - 8],
    ['a tall column without scores keeps the whole column', { region: COLUMN, scores: [] },
      150 / (29 * 30 + 16), [36 * 150 / (29 * 30 + 16), 150], 492],
    ['marks far apart: half size, cut to the box from the upper mark', { region: COLUMN, scores: scoresWith(29, [1, 27]) },
      0.5, [18, CROP_MAX_HEIGHT], 500 - 8],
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

test('the scanned page zooms in steps and stays within them', () => {
  const cases = [[1, 1, 1.5], [1.5, 1, 2], [4, 1, 4], [1, -1, 1], [3, -1, 2], [1.2, 1, 1.5], [1.2, -1, 1]];
  for (const [zoom, direction, next] of cases) assert.equal(zoomStep(zoom, direction), next, `${zoom} ${direction}`);
});
