// Turkish text rules of the screen: lower-casing that keeps dotted and
// dotless i apart, the comparison of typed names, numbers with a decimal
// comma and dates as day.month.year. Free of the DOM.

// "I" becomes "ı" and "İ" becomes "i"; everything else as the language-neutral rule.
export function turkishLower(text) {
  return String(text).replace(/I/g, 'ı').replace(/İ/g, 'i').toLowerCase();
}

// The form in which typed and stored names are compared.
export function foldName(text) {
  return turkishLower(String(text).trim());
}

// At most `decimals` decimals, the comma as decimal sign ("72,5", "412,3").
export function decimalText(value, decimals = 1) {
  const factor = 10 ** decimals;
  const rounded = Math.round(value * factor) / factor;
  return String(rounded).replace('.', ',');
}

const two = (n) => String(n).padStart(2, '0');

// Unix seconds as the local "12.12.2026".
export function dateText(seconds) {
  const d = new Date(seconds * 1000);
  return `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()}`;
}

// Unix seconds as the local "12.12.2026 16:20".
export function dateTimeText(seconds) {
  const d = new Date(seconds * 1000);
  return `${dateText(seconds)} ${two(d.getHours())}:${two(d.getMinutes())}`;
}
