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

// Crop geometry of a cell region [x0, y0, x1, y1]: an 8 px margin, never
// enlarged, at most 300 x 150. Null without a usable region. With
// `minScale` the crop is never drawn smaller than that: a region too large
// for the box at that scale is cut to the box from its top left corner.
export const CROP_MARGIN = 8;
export const CROP_MAX_WIDTH = 300;
export const CROP_MAX_HEIGHT = 150;
// Below half size the bubbles of a tall cell shrink to a sliver in which no
// mark can be judged.
export const CROP_MIN_SCALE = 0.5;

export function cropBox(region, sheetWidth, sheetHeight, minScale = 0) {
  if (!Array.isArray(region) || region.length !== 4 || !region.every((v) => Number.isFinite(v))) return null;
  const [x0, y0, x1, y1] = region;
  const w = x1 - x0 + 2 * CROP_MARGIN;
  const h = y1 - y0 + 2 * CROP_MARGIN;
  if (w <= 0 || h <= 0) return null;
  const k = Math.max(minScale, Math.min(1, CROP_MAX_WIDTH / w, CROP_MAX_HEIGHT / h));
  return {
    width: Math.min(w * k, CROP_MAX_WIDTH),
    height: Math.min(h * k, CROP_MAX_HEIGHT),
    scale: k,
    imageWidth: (sheetWidth || 0) * k,
    imageHeight: (sheetHeight || 0) * k,
    offsetX: -(x0 - CROP_MARGIN) * k,
    offsetY: -(y0 - CROP_MARGIN) * k,
  };
}

// The part of a cell's region that holds its inked bubbles and one
// neighbouring bubble on either side, or null when the scores do not tell.
// The bubbles lie in value order along the region's longer side, one
// score each; inked are those at or above the sheet's threshold, else the
// darkest one (a doubtful mark lies below the threshold).
export function inkPart(region, scores, threshold) {
  if (!Array.isArray(scores) || scores.length < 2 || !scores.every((v) => Number.isFinite(v))) return null;
  const [x0, y0, x1, y1] = region;
  const upright = y1 - y0 >= x1 - x0;
  const start = upright ? y0 : x0;
  const slot = ((upright ? y1 - y0 : x1 - x0)) / scores.length;
  let inked = scores.flatMap((score, i) => (Number.isFinite(threshold) && score >= threshold ? [i] : []));
  if (inked.length === 0) {
    const darkest = Math.max(...scores);
    if (!(darkest > 0)) return null;
    inked = [scores.indexOf(darkest)];
  }
  const first = Math.max(0, inked[0] - 1);
  const last = Math.min(scores.length - 1, inked[inked.length - 1] + 1);
  const from = start + first * slot;
  const to = start + (last + 1) * slot;
  return upright ? [x0, from, x1, to] : [from, y0, to, y1];
}

// The crop of a cell in the review panel: the whole region by the rule
// above, unless that would draw it below half size; then the part around
// its ink at half size or more.
export function cellCropBox(cell, sheet) {
  const whole = cropBox(cell.region, sheet.width, sheet.height);
  if (!whole || whole.scale >= CROP_MIN_SCALE) return whole;
  const part = inkPart(cell.region, cell.scores, Number(sheet.threshold));
  return part ? cropBox(part, sheet.width, sheet.height, CROP_MIN_SCALE) : whole;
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
