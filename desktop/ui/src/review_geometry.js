// The review panel's pure parts: a cell's label, the list of hand
// corrections and the crop box that shows one cell of the page image.

import { fieldLabel, fieldCells, findField } from './sheet_checks.js';

// The label of a cell of field `fieldName`, by the kind the installed form gives.
export function cellLabel(formFields, fieldName, index) {
  const label = fieldLabel(fieldName);
  const kind = formFields.find((f) => f.name === fieldName)?.kind;
  if (kind === 'answers') return `${label} ${index}. soru`;
  if (kind === 'columns') return `${label} ${index}. hane`;
  return label;
}

// "Elle düzeltilen: " entries in list order; entries not in the sheet are left out.
export function editedEntries(sheet, edited, formFields) {
  const entries = [];
  for (const entry of edited) {
    const at = entry.lastIndexOf(':');
    if (at < 0) continue;
    const name = entry.slice(0, at);
    const index = Number(entry.slice(at + 1));
    const field = findField(sheet, name);
    const cell = field ? fieldCells(field).find((c) => c.index === index) : undefined;
    if (!cell) continue;
    entries.push(`${cellLabel(formFields, name, index)} → ${typeof cell.value === 'string' ? cell.value : 'boş'}`);
  }
  return entries;
}

// Crop geometry of a cell region [x0, y0, x1, y1]: a `margin` (8 px unless
// told), never enlarged, at most 300 x 150. Null without a usable region.
// With `minScale` the crop is never drawn smaller than that: a region too
// large for the box at that scale is cut to the box from its top left corner.
export const CROP_MARGIN = 8;
export const CROP_MAX_WIDTH = 300;
export const CROP_MAX_HEIGHT = 150;
// Below half size the bubbles of a tall cell shrink to a sliver in which no
// mark can be judged.
export const CROP_MIN_SCALE = 0.5;
// Around the inked bubbles of a tall cell: this many bubbles before and
// after them, so that their printed letters tell which value is marked, and
// this many cells on either side, so that a mark beside the cell is seen.
export const CROP_NEIGHBOUR_BUBBLES = 2;
export const CROP_NEIGHBOUR_CELLS = 1;

export function cropBox(region, sheetWidth, sheetHeight, minScale = 0, margin = CROP_MARGIN) {
  if (!Array.isArray(region) || region.length !== 4 || !region.every((v) => Number.isFinite(v))) return null;
  const [x0, y0, x1, y1] = region;
  const w = x1 - x0 + 2 * margin;
  const h = y1 - y0 + 2 * margin;
  if (w <= 0 || h <= 0) return null;
  const k = Math.max(minScale, Math.min(1, CROP_MAX_WIDTH / w, CROP_MAX_HEIGHT / h));
  return {
    width: Math.min(w * k, CROP_MAX_WIDTH),
    height: Math.min(h * k, CROP_MAX_HEIGHT),
    scale: k,
    imageWidth: (sheetWidth || 0) * k,
    imageHeight: (sheetHeight || 0) * k,
    offsetX: -(x0 - margin) * k,
    offsetY: -(y0 - margin) * k,
  };
}

// Where the `count` bubbles of a cell region lie: the region spans their
// centres plus one radius, along its longer side; its shorter side is one
// bubble across. {upright, pitch, firstCentre, across}: the distance of two
// centres, the first centre along the cell, the centre line across it.
export function bubbleLine(region, count) {
  const [x0, y0, x1, y1] = region;
  const upright = y1 - y0 >= x1 - x0;
  const length = upright ? y1 - y0 : x1 - x0;
  const diameter = upright ? x1 - x0 : y1 - y0;
  const pitch = count > 1 && length > diameter ? (length - diameter) / (count - 1) : length / count;
  return {
    upright,
    pitch,
    firstCentre: (upright ? y0 : x0) + (length - (count - 1) * pitch) / 2,
    across: upright ? (x0 + x1) / 2 : (y0 + y1) / 2,
  };
}

// The part of a cell's region around its inked bubbles, or null when the
// scores do not tell: the inked bubbles with CROP_NEIGHBOUR_BUBBLES on
// either side along the cell (at most as many bubbles as `maxAlong` pixels
// hold, from the first), and CROP_NEIGHBOUR_CELLS neighbouring cells across,
// `cellPitch` apart (the bubbles' pitch when not known). Its edges lie half a pitch from the outer bubbles' centres, between two
// bubbles, so that it cuts none. Inked are the bubbles (one score each, in
// value order) at or above the sheet's threshold, else the darkest one (a
// doubtful mark lies below the threshold).
export function inkPart(region, scores, threshold, maxAlong = Infinity, cellPitch = null) {
  if (!Array.isArray(scores) || scores.length < 2 || !scores.every((v) => Number.isFinite(v))) return null;
  let inked = scores.flatMap((score, i) => (Number.isFinite(threshold) && score >= threshold ? [i] : []));
  if (inked.length === 0) {
    const darkest = Math.max(...scores);
    if (!(darkest > 0)) return null;
    inked = [scores.indexOf(darkest)];
  }
  const { upright, pitch, firstCentre, across } = bubbleLine(region, scores.length);
  const first = Math.max(0, inked[0] - CROP_NEIGHBOUR_BUBBLES);
  const fitting = Math.max(1, Math.floor(maxAlong / pitch));
  const last = Math.min(scores.length - 1, inked[inked.length - 1] + CROP_NEIGHBOUR_BUBBLES, first + fitting - 1);
  const from = firstCentre + (first - 0.5) * pitch;
  const to = firstCentre + (last + 0.5) * pitch;
  const side = (CROP_NEIGHBOUR_CELLS + 0.5) * (cellPitch > 0 ? cellPitch : pitch);
  return upright ? [across - side, from, across + side, to] : [from, across - side, to, across + side];
}

// Regions closer than this (page pixels) lie on one line: cells of
// another block of the same field, not neighbours.
const SAME_LINE_PX = 1;

// The distance between the centre lines of `region` and of the nearest
// cell beside it among `siblings` (the cells of its field), or null.
export function cellPitch(region, siblings) {
  const centre = (r) => (r[3] - r[1] >= r[2] - r[0] ? (r[0] + r[2]) / 2 : (r[1] + r[3]) / 2);
  const upright = region[3] - region[1] >= region[2] - region[0];
  const distances = siblings
    .map((cell) => cell?.region)
    .filter((r) => Array.isArray(r) && r.length === 4 && r.every((v) => Number.isFinite(v)))
    .filter((r) => (r[3] - r[1] >= r[2] - r[0]) === upright)
    .map((r) => Math.abs(centre(r) - centre(region)))
    .filter((d) => d > SAME_LINE_PX);
  return distances.length > 0 ? Math.min(...distances) : null;
}

// The crop of a cell in the review panel: the whole region by the rule
// above, unless that would draw it below half size; then the part around
// its ink at half size or more, without a margin (its edges already lie
// between bubbles). `siblings`: the cells of its field.
export function cellCropBox(cell, sheet, siblings = []) {
  const whole = cropBox(cell.region, sheet.width, sheet.height);
  if (!whole || whole.scale >= CROP_MIN_SCALE) return whole;
  const [x0, y0, x1, y1] = cell.region;
  const alongBox = y1 - y0 >= x1 - x0 ? CROP_MAX_HEIGHT : CROP_MAX_WIDTH;
  const part = inkPart(cell.region, cell.scores, Number(sheet.threshold), alongBox / CROP_MIN_SCALE,
    cellPitch(cell.region, siblings));
  return part ? cropBox(part, sheet.width, sheet.height, CROP_MIN_SCALE, 0) : whole;
}

// The zoom steps of the scanned page in the review panel, as multiples of
// the panel's width (1: the page fits the width).
export const SCAN_ZOOMS = [1, 1.5, 2, 3, 4];

// The zoom one step in `direction` (+1 closer, -1 farther) from `zoom`,
// staying within the steps.
export function zoomStep(zoom, direction) {
  if (direction > 0) return SCAN_ZOOMS.find((z) => z > zoom) ?? SCAN_ZOOMS[SCAN_ZOOMS.length - 1];
  return [...SCAN_ZOOMS].reverse().find((z) => z < zoom) ?? SCAN_ZOOMS[0];
}
