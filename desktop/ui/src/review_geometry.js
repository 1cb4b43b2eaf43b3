// The review panel's pure parts: a cell's label, the list of hand
// corrections and the crop box that shows one cell of the page image.

import { field_label, field_cells, find_field } from './sheet_checks.js';

// The label of a cell of field `fieldName`, by the kind the installed form gives.
export function cell_label(formFields, fieldName, index) {
  const label = field_label(fieldName);
  const kind = formFields.find((f) => f.name === fieldName)?.kind;
  if (kind === 'answers') return `${label} ${index}. soru`;
  if (kind === 'columns') return `${label} ${index}. hane`;
  return label;
}

// "Elle düzeltilen: " entries in list order; entries not in the sheet are left out.
export function edited_entries(sheet, edited, formFields) {
  const entries = [];
  for (const entry of edited) {
    const at = entry.lastIndexOf(':');
    if (at < 0) continue;
    const name = entry.slice(0, at);
    const index = Number(entry.slice(at + 1));
    const field = find_field(sheet, name);
    const cell = field ? field_cells(field).find((c) => c.index === index) : undefined;
    if (!cell) continue;
    entries.push(`${cell_label(formFields, name, index)} → ${typeof cell.value === 'string' ? cell.value : 'boş'}`);
  }
  return entries;
}

// Crop geometry of a cell region [x0, y0, x1, y1]: an 8 px margin, never
// enlarged, at most 300 x 150. Null without a usable region.
export const CROP_MARGIN = 8;
export const CROP_MAX_WIDTH = 300;
export const CROP_MAX_HEIGHT = 150;

export function crop_box(region, sheetWidth, sheetHeight) {
  if (!Array.isArray(region) || region.length !== 4 || !region.every((v) => Number.isFinite(v))) return null;
  const [x0, y0, x1, y1] = region;
  const w = x1 - x0 + 2 * CROP_MARGIN;
  const h = y1 - y0 + 2 * CROP_MARGIN;
  if (w <= 0 || h <= 0) return null;
  const k = Math.min(1, CROP_MAX_WIDTH / w, CROP_MAX_HEIGHT / h);
  return {
    width: w * k,
    height: h * k,
    imageWidth: (sheetWidth || 0) * k,
    imageHeight: (sheetHeight || 0) * k,
    offsetX: -(x0 - CROP_MARGIN) * k,
    offsetY: -(y0 - CROP_MARGIN) * k,
  };
}
