// The page names commands and events only through its tables, and every
// name in them is one the program answers to or sends: a misspelt or renamed
// command fails here rather than as "unknown command" in front of a teacher.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { COMMAND, EVENT } from '../../src/program_names.js';
import { SOURCES, pageSources } from './page_sources.js';

const PROGRAM_SOURCES = new URL('../../../src/', import.meta.url).pathname;
const TABLE_FILE = join(SOURCES, 'program_names.js');
const SERVICE = /^plugin:([a-z]+)\|([a-z_]+)$/;

function programText(folder) {
  return readdirSync(join(PROGRAM_SOURCES, folder))
    .filter((name) => /\.(cpp|hpp)$/.test(name))
    .map((name) => readFileSync(join(PROGRAM_SOURCES, folder, name), 'utf8'))
    .join('\n');
}

function programFolders() {
  return readdirSync(PROGRAM_SOURCES, { withFileTypes: true }).filter((entry) => entry.isDirectory()).map((entry) => entry.name);
}

test('every command of the table is one the program or its shell answers to', () => {
  const commands = new Set([...readFileSync(join(PROGRAM_SOURCES, 'app', 'commands.cpp'), 'utf8')
    .matchAll(/\{"([a-z_]+)", k/g)].map((match) => match[1]));
  const shell = programText('shell');
  const services = new Set([...shell.matchAll(/services\.emplace_back\("([a-z]+)"/g)].map((match) => match[1]));
  const unknown = [];
  for (const [key, name] of Object.entries(COMMAND)) {
    const service = SERVICE.exec(name);
    const known = service ? services.has(service[1]) && shell.includes(`"${service[2]}"`) : commands.has(name);
    if (!known) unknown.push(`${key}: ${name}`);
  }
  assert.deepEqual(unknown, []);
});

test('every event of the table is one the program sends', () => {
  const program = programFolders().map(programText).join('\n');
  const unknown = Object.entries(EVENT).filter(([, name]) => !program.includes(`"${name}"`)).map(([key, name]) => `${key}: ${name}`);
  assert.deepEqual(unknown, []);
});

test('every name in the tables is there once', () => {
  for (const table of [COMMAND, EVENT]) {
    const names = Object.values(table);
    assert.equal(new Set(names).size, names.length);
  }
});

test('the page names commands and events only through the tables, and only names they hold', () => {
  const quoted = [...Object.values(COMMAND), ...Object.values(EVENT)].flatMap((name) => [`'${name}'`, `"${name}"`, `\`${name}\``]);
  const found = [];
  for (const path of pageSources(SOURCES, ['vendor']).filter((source) => source !== TABLE_FILE)) {
    const text = readFileSync(path, 'utf8').replace(/^\s*\/\/.*$/gm, '');
    for (const literal of quoted) if (text.includes(literal)) found.push(`${path}: ${literal}`);
    for (const [, table, key] of text.matchAll(/\b(COMMAND|EVENT)\.(\w+)/g)) {
      if (!Object.hasOwn(table === 'COMMAND' ? COMMAND : EVENT, key)) found.push(`${path}: ${table}.${key}`);
    }
  }
  assert.deepEqual(found, []);
});
