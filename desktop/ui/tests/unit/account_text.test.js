import assert from 'node:assert/strict';
import { test } from 'node:test';
import { chipLabel, chipTooltip, loginFormProblem, offersConnectionTest, timeAgoText, welcomeText } from '../../src/account_text.js';

test('time ago in words', () => {
  const now = 1_700_000_000;
  const cases = [
    [null, 'hiç'], [undefined, 'hiç'], [0, 'hiç'],
    [now - 59, 'az önce'], [now - 61, '1 dk önce'], [now - 3599, '59 dk önce'],
    [now - 3600, '1 sa önce'], [now - 86399, '23 sa önce'], [now - 90000, '1 gün önce'],
    [now + 500, 'az önce'],
  ];
  for (const [t, want] of cases) assert.equal(timeAgoText(t, now), want, String(t));
});

test('the chip names the account, or the guest', () => {
  assert.equal(chipLabel({ mode: 'guest', name: null, email: null }), 'Misafir');
  assert.equal(chipLabel({ mode: 'account', name: 'Ayşe Öğretmen', email: 'a@okul.test' }), 'Ayşe Öğretmen');
  assert.equal(chipLabel({ mode: 'account', name: null, email: 'a@okul.test' }), 'a@okul.test');
  assert.equal(chipLabel({ mode: 'account', name: '', email: 'a@okul.test' }), 'a@okul.test');
});

test('the chip tooltip has three lines', () => {
  assert.equal(chipTooltip({ online: true, last_sync: 100 }, 161),
    'Sunucuya bağlı\nSon eşitleme: 1 dk önce\nTıklayarak şimdi eşitleyin');
  assert.equal(chipTooltip({ online: false, last_sync: null }, 161),
    'Çevrimdışı — program internetsiz çalışmaya devam eder\nSon eşitleme: hiç\nTıklayarak şimdi eşitleyin');
});

test('the connection test is offered for a connection error without a report', () => {
  assert.equal(offersConnectionTest('Sunucuya bağlanılamadı. Giriş için internet gerekli. (x)', null), true);
  assert.equal(offersConnectionTest('Sunucuya bağlanılamadı. (x)', 'rapor'), false);
  assert.equal(offersConnectionTest('E-posta veya şifre hatalı.', null), false);
  assert.equal(offersConnectionTest(null, null), false);
});

test('the welcome names the user when there is a name', () => {
  assert.equal(welcomeText({ name: 'Ayşe' }), 'Hoş geldiniz, Ayşe.');
  assert.equal(welcomeText({ name: null }), 'Hoş geldiniz.');
  assert.equal(welcomeText({ name: '' }), 'Hoş geldiniz.');
});

test('the sign-in form checks its fields itself, in Turkish', () => {
  const cases = [
    // [email, password, problem field or null]
    ['', 'x', 'email'],
    ['   ', 'x', 'email'],
    ['ogretmen', 'x', 'email'],
    ['ogretmen@', 'x', 'email'],
    ['@okul.k12.tr', 'x', 'email'],
    ['ad soyad@okul.k12.tr', 'x', 'email'],
    ['ad@okul..tr', 'x', 'email'],
    ['ad@-okul.tr', 'x', 'email'],
    ['ad@okul.k12.tr', '', 'password'],
    ['ad@okul.k12.tr', 'gizli', null],
    ['ad.soyad+not@localhost', 'gizli', null],
    [' ad@okul.k12.tr ', 'gizli', null],
  ];
  for (const [email, password, field] of cases) {
    const problem = loginFormProblem(email, password);
    assert.equal(problem?.field ?? null, field, `${JSON.stringify(email)} ${JSON.stringify(password)}`);
    if (problem) assert.match(problem.text, /^(E-posta|Şifrenizi)/);
  }
});
