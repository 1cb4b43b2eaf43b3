// The page's own names are camelCase (components PascalCase, constants
// UPPER_SNAKE); snake_case stays for what the program defines: JSON members,
// command and event names, which the page writes as members or in strings.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { pageSources } from './page_sources.js';

const CAMEL = /^[a-z$][a-zA-Z0-9$]*$/;
const PASCAL = /^[A-Z][a-zA-Z0-9]*$/;
const CONSTANT = /^[A-Z][A-Z0-9]*(_[A-Z0-9]+)*$/;

function pageName(name) {
  return CAMEL.test(name) || PASCAL.test(name) || CONSTANT.test(name);
}

// The names a source declares or imports: `function x`, `class X`,
// `const x`, `const { x, y: z }`, `import { x, y as z }`.
function declaredNames(text) {
  const names = [];
  for (const [, name] of text.matchAll(/\b(?:function\*?|class|const|let|var)\s+([A-Za-z_$][\w$]*)/g)) names.push(name);
  for (const [, list] of text.matchAll(/\b(?:const|let|var)\s+\{([^}]*)\}\s*=/g)) names.push(...bracedNames(list, /:/));
  for (const [, list] of text.matchAll(/\b(?:import|export)\s*\{([^}]*)\}/g)) names.push(...bracedNames(list, /\s+as\s+/, true));
  return names;
}

// A destructuring `a, b: c, f = 1` declares a, c and f (b is the member it
// reads); an import `a, d as e` takes a and d from the page's own modules and
// declares a and e.
function bracedNames(list, rename, bothSides = false) {
  return list.split(',').flatMap((part) => {
    const sides = part.split(rename);
    return bothSides ? sides : sides.slice(-1);
  })
    .map((part) => part.replace(/=.*$/s, '').replace(/^\s*\.\.\./, '').trim())
    .filter((name) => /^[A-Za-z_$][\w$]*$/.test(name));
}

test('the naming rule tells page names from foreign ones', () => {
  const cases = [
    ['pageRow', true], ['useScanScreen', true], ['ScanScreen', true], ['IMPORT_FILTER', true], ['x', true],
    ['page_row', false], ['Page_Row', false], ['_hidden', false], ['load_job', false],
  ];
  for (const [name, ok] of cases) assert.equal(pageName(name), ok, name);
});

test('declared names are found in every form of declaration', () => {
  const cases = [
    ['function page_row(a) {}', ['page_row']],
    ['export async function loadJob() {}', ['loadJob']],
    ['const { rows, created_at: createdAt, job: current_job, ...rest_of } = screen;', ['rows', 'createdAt', 'current_job', 'rest_of']],
    ["import { a_b, c as d_e } from './x.js';", ['a_b', 'c', 'd_e']],
    ['let count = 0, other = 1;', ['count']],
    ["call('open_job', { id, created_at: 1 });", []],
  ];
  for (const [text, names] of cases) assert.deepEqual(declaredNames(text), names, text);
});

test('every name the page, its tests and its tools declare follows the rule', () => {
  const folders = ['../../src/', '../', '../../tools/'].map((folder) => new URL(folder, import.meta.url).pathname);
  const self = new URL(import.meta.url).pathname;
  const found = [];
  for (const folder of folders) {
    for (const path of pageSources(folder, ['vendor', 'node_modules']).filter((source) => source !== self)) {
      for (const name of declaredNames(readFileSync(path, 'utf8'))) if (!pageName(name)) found.push(`${path}: ${name}`);
    }
  }
  assert.deepEqual(found, []);
});
