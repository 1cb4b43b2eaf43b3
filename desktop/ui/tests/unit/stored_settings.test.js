import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ORG_LIMIT, checkedFormChoice, checkedOrgName } from '../../src/stored_settings.js';

test('a stored form choice is used only when it names an installed form', () => {
  const forms = [{ id: 'kavrin-20' }, { id: 'kavrin-40' }];
  const cases = [
    ['auto', forms, 'auto'],
    ['kavrin-40', forms, 'kavrin-40'],
    ['kavrin-99', forms, 'auto'],
    ['kavrin-99', undefined, 'kavrin-99'],  // the forms are not known yet
    ['<img src=x onerror=alert(1)>', undefined, 'auto'],
    ['../../etc/passwd', forms, 'auto'],
    ['x'.repeat(65), undefined, 'auto'],
    [null, forms, 'auto'],
    [42, forms, 'auto'],
  ];
  for (const [stored, known, want] of cases) assert.equal(checkedFormChoice(stored, known), want, String(stored));
});

test('a stored institution name is one line within the limit, else none', () => {
  const cases = [
    ['Başarı Etüt Merkezi', 'Başarı Etüt Merkezi'],
    ['x'.repeat(ORG_LIMIT), 'x'.repeat(ORG_LIMIT)],
    ['x'.repeat(ORG_LIMIT + 1), ''],
    ['iki\nsatır', ''],
    [null, ''],
    [{}, ''],
  ];
  for (const [stored, want] of cases) assert.equal(checkedOrgName(stored), want, String(stored));
});

// The page key lives in the tab's session only; one left in the lasting
// storage by an earlier page is taken out and never used.
test('the launch key is kept in the session, never in the lasting storage', async () => {
  const storage = () => {
    const items = new Map();
    return {
      items,
      getItem: (k) => (items.has(k) ? items.get(k) : null),
      setItem: (k, v) => items.set(k, String(v)),
      removeItem: (k) => items.delete(k),
    };
  };
  globalThis.localStorage = storage();
  globalThis.sessionStorage = storage();
  globalThis.localStorage.setItem('kavrin-key', 'eski-acilisin-anahtari');
  globalThis.location = { hash: '#kavrin-key=yeni', pathname: '/', search: '' };
  const replaced = [];
  globalThis.history = { replaceState: (...args) => replaced.push(args) };
  const { currentKey } = await import('../../src/page_key.js');
  assert.equal(currentKey(), 'yeni');
  assert.equal(globalThis.localStorage.items.size, 0);
  assert.equal(globalThis.sessionStorage.getItem('kavrin-key'), 'yeni');
  assert.deepEqual(replaced, [[null, '', '/']]);
});
