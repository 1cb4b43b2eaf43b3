import assert from 'node:assert/strict';
import { test } from 'node:test';
import { baseName, emptyListingText, folderOf, joinPath, matchesExtensions, startFolder } from '../../src/dialog_paths.js';

test('file names match filters without case', () => {
  const cases = [
    ['tarama.PNG', ['png', 'jpg'], true],
    ['tarama.jpeg', ['png', 'jpg'], false],
    ['tarama.jpg', ['*'], true],
    ['png', ['png'], false],
    ['a.txt', [], true],
    ['a.txt', undefined, true],
  ];
  for (const [name, extensions, want] of cases) assert.equal(matchesExtensions(name, extensions), want, name);
});

test('paths are joined and taken apart', () => {
  assert.equal(joinPath('/home/ayşe', 'sınav.txt'), '/home/ayşe/sınav.txt');
  assert.equal(joinPath('/', 'tmp'), '/tmp');
  assert.equal(joinPath('/home', '/etc/x'), '/etc/x');
  assert.equal(baseName('/home/ayşe/sınav.txt'), 'sınav.txt');
  assert.equal(baseName('/home/ayşe/'), 'ayşe');
  assert.equal(folderOf('/home/ayşe/sınav.txt'), '/home/ayşe');
  assert.equal(folderOf('/sınav.txt'), '/');
  assert.equal(folderOf('sınav.txt'), null);
});

test('a dialog starts in the folder of its default path', () => {
  assert.equal(startFolder({ kind: 'save', defaultPath: '/home/a/liste.txt' }), '/home/a');
  assert.equal(startFolder({ kind: 'save', defaultPath: 'liste.txt' }), null);
  assert.equal(startFolder({ kind: 'open', directory: true, defaultPath: '/home/a' }), '/home/a');
  assert.equal(startFolder({ kind: 'open', directory: false, defaultPath: '/home/a/x.png' }), '/home/a');
  assert.equal(startFolder({ kind: 'open', defaultPath: '/home/a/' }), '/home/a');
  assert.equal(startFolder({ kind: 'save', defaultPath: '/' }), '/');
  assert.equal(startFolder({ kind: 'open' }), null);
});

test('a listing with nothing to show says why', () => {
  const files = [{ name: 'kagit.jpg', dir: false }, { name: 'notlar.txt', dir: false }];
  const cases = [
    [[], { choosingFolder: true }, 'Bu klasör boş.'],
    [[], {}, 'Bu klasör boş.'],
    [files, { choosingFolder: true }, 'Bu klasörde alt klasör yok.'],
    [files, {}, 'Bu klasörde bu türde dosya yok.'],
  ];
  for (const [listed, options, want] of cases) assert.equal(emptyListingText(listed, options), want, JSON.stringify([listed.length, options]));
});
