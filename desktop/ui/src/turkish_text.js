// Turkish texts of the page: letter case by the Turkish rules, numbers with
// the decimal comma, dates as day.month.year and the time stamp of default
// file names. Pure functions, free of the browser.

export const trUpper = (text) => String(text).toLocaleUpperCase('tr-TR');
export const trLower = (text) => String(text).toLocaleLowerCase('tr-TR');

// Names typed or searched by the user are compared trimmed and lower-cased.
export const trFold = (text) => trLower(String(text).trim());

// Marks set on a letter (the cedilla of ç and ş, the breve of ğ, the dots
// of ö and ü, the circumflex of â, î and û) once a text is decomposed.
const COMBINING_MARKS = /[\u0300-\u036f]/g;

// A text as a search matches it: folded, each letter without its marks and
// the dotless ı as i, so that "tomari" finds "Tomarı" and "ogrenci" "Öğrenci"
// (a keyboard without Turkish letters, or a name typed in haste).
export const trPlain = (text) => trFold(text).normalize('NFD').replace(COMBINING_MARKS, '').replace(/ı/g, 'i');

// Classes and names sort alphabetically by the Turkish rules, with runs of
// digits compared as numbers (9/A before 10/A).
const collator = new Intl.Collator('tr-TR', { numeric: true });
export const trCompare = (a, b) => collator.compare(a, b);

const groupThousands = (digits) => digits.replace(/\B(?=(\d{3})+(?!\d))/g, '.');

// A number in Turkish notation: decimal comma, "." between thousands,
// trailing zeros dropped, at most `decimals` decimals (halves away from zero).
export function trNumber(value, decimals = 2) {
  if (!Number.isFinite(value)) return '—';
  const factor = 10 ** decimals;
  const scaled = Math.round(Math.abs(value) * factor);
  const whole = Math.floor(scaled / factor);
  const fraction = String(scaled - whole * factor).padStart(decimals, '0').replace(/0+$/, '');
  const sign = value < 0 && scaled !== 0 ? '-' : '';
  return `${sign}${groupThousands(String(whole))}${fraction ? `,${fraction}` : ''}`;
}

// A whole percent of a share between 0 and 1, halves up.
export const wholePercent = (share) => Math.round(share * 100);

const two = (n) => String(n).padStart(2, '0');

// A local date as dd.mm.yyyy.
export const dateText = (date) => `${two(date.getDate())}.${two(date.getMonth() + 1)}.${date.getFullYear()}`;

// A time in seconds since the epoch (a job's `created_at`) as a local date.
export const dateTextOfSeconds = (seconds) => dateText(new Date(seconds * 1000));

// A time in seconds since the epoch as the local "12.12.2026 16:20".
export function dateTimeTextOfSeconds(seconds) {
  const date = new Date(seconds * 1000);
  return `${dateText(date)} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

// The local time as yyyymmdd-hhmm, for file names made when no name is known.
export const timestampText = (date) =>
  `${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}-${two(date.getHours())}${two(date.getMinutes())}`;
