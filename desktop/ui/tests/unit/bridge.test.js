import assert from 'node:assert/strict';
import { test } from 'node:test';
import { findKey, keyFromFragment, readMessage, socketAddress } from '../../src/bridge.js';

test('the key comes from the window bridge first, else from what the page kept', () => {
  const cases = [
    { bridge: { key: 'a1b2c' }, stored: 'zzz', want: 'a1b2c' },
    { bridge: undefined, stored: 'HJ.oy%j=g!!z}]@V', want: 'HJ.oy%j=g!!z}]@V' },
    { bridge: { key: '' }, stored: null, want: null },
    { bridge: {}, stored: '', want: null },
    { bridge: { key: 7 }, stored: undefined, want: null },
  ];
  for (const c of cases) assert.equal(findKey(c.bridge, c.stored), c.want, JSON.stringify(c));
});

test('the boot fragment gives the key escaped, and nothing else does', () => {
  const cases = [
    ['#kavrin-key=HJ.oy%25j%3Dg!!z%7D%5D%40V', 'HJ.oy%j=g!!z}]@V'],
    ['#other=1&kavrin-key=k%26%3C%3E()', 'k&<>()'],
    ['kavrin-key=abc', 'abc'],
    ['#kavrin-keyx=1&x=kavrin-key', null],
    ['#kavrin-key=', null],
    ['#kavrin-key=%E0%A4%A', null],
    ['', null],
    [undefined, null],
  ];
  for (const [hash, want] of cases) assert.equal(keyFromFragment(hash), want, String(hash));
});

test('the socket address carries the key escaped', () => {
  assert.equal(socketAddress('127.0.0.1:4000', 'a&b=c#d%e+f'), 'ws://127.0.0.1:4000/ipc?key=a%26b%3Dc%23d%25e%2Bf');
});

test('socket messages are told apart', () => {
  const cases = [
    ['{"id":3,"ok":{"a":1}}', { kind: 'reply', id: 3, ok: true, value: { a: 1 } }],
    ['{"id":4,"ok":null}', { kind: 'reply', id: 4, ok: true, value: null }],
    ['{"id":5,"err":"Command x not found"}', { kind: 'reply', id: 5, ok: false, error: 'Command x not found' }],
    ['{"event":"forms-changed","payload":null}', { kind: 'event', event: 'forms-changed', payload: null }],
    ['{"event":"scan-page"}', { kind: 'event', event: 'scan-page', payload: null }],
    ['{"id":6}', null],
    ['not json', null],
    ['[1,2]', null],
    ['null', null],
  ];
  for (const [text, want] of cases) assert.deepEqual(readMessage(text), want, text);
});
