import { test } from 'node:test';
import assert from 'node:assert/strict';
import { canSendRequest, requestStatusLabel, scanHint, sentText } from '../../src/form_request_text.js';

test('status labels, with an unknown status as an empty neutral badge', () => {
  const cases = [
    ['new', 'Gönderildi', 'note'], ['in_progress', 'Hazırlanıyor', 'warn'], ['done', 'Eklendi', 'ok'],
    ['rejected', 'Eklenemedi', 'err'], ['archived', '', 'note'], ['toString', '', 'note'], [undefined, '', 'note'],
  ];
  for (const [status, text, badge] of cases) assert.deepEqual(requestStatusLabel(status), { text, badge }, String(status));
});

test('sending needs an image, a name of two characters and no running action', () => {
  const cases = [
    [{ image: '/t/form-1.jpg', name: 'AB', running: null }, true],
    [{ image: '/t/form-1.jpg', name: ' A ', running: null }, false],
    [{ image: '/t/form-1.jpg', name: '  ', running: null }, false],
    [{ image: null, name: 'Bilgi', running: null }, false],
    [{ image: '/t/form-1.jpg', name: 'Bilgi', running: 'scan' }, false],
  ];
  for (const [state, expected] of cases) assert.equal(canSendRequest(state), expected, JSON.stringify(state));
});

test('texts', () => {
  assert.equal(scanHint(null), 'Önce bir yazıcı seçin');
  assert.equal(scanHint({ name: 'Kyo' }), 'Kyo ile tek sayfa tarar');
  assert.equal(sentText({ name: 'TYT' }).startsWith('"TYT" gönderildi. Şablonu'), true);
});
