// Settings the page keeps in its origin's storage, checked when read back.
// The origin is http://127.0.0.1:PORT; while the program is closed anyone on
// this machine may listen on that port and write into its storage, so a
// stored setting is used only when it is one the page itself could have
// written, and otherwise the default stands.

// The longest institution name the evaluation panel keeps.
export const ORG_LIMIT = 80;

// The form choice: "auto", or the id of a form installed now. While the
// forms are not known yet, only the shape of an id is checked.
export function checkedFormChoice(stored, forms) {
  if (stored === 'auto' || typeof stored !== 'string') return 'auto';
  if (!/^[A-Za-z0-9._-]{1,64}$/.test(stored)) return 'auto';
  if (!Array.isArray(forms)) return stored;
  return forms.some((form) => form?.id === stored) ? stored : 'auto';
}

// The institution name: a single line of text within the limit, else none.
export function checkedOrgName(stored) {
  if (typeof stored !== 'string' || stored.length > ORG_LIMIT) return '';
  // eslint-disable-next-line no-control-regex
  return /[\u0000-\u001f\u007f]/.test(stored) ? '' : stored;
}
