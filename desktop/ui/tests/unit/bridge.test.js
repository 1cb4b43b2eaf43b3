import assert from 'node:assert/strict';
import { test } from 'node:test';
import { findKey, readMessage, socketAddress } from '../../src/bridge.js';

test('the key comes from the window bridge first, else from the boot cookie', () => {
  const cases = [
    { bridge: { key: 'a1b2c' }, cookie: 'kavrin-key=zzz', want: 'a1b2c' },
    { bridge: undefined, cookie: 'kavrin-key=HJ.oy%25j=g!!z}]@V', want: 'HJ.oy%j=g!!z}]@V' },
    { bridge: null, cookie: 'other=1; kavrin-key=k&<>()', want: 'k&<>()' },
    { bridge: { key: '' }, cookie: 'kavrin-keyx=1; x=kavrin-key', want: null },
    { bridge: {}, cookie: '', want: null },
    { bridge: undefined, cookie: 'kavrin-key=%E0%A4%A', want: null },
    { bridge: undefined, cookie: 'kavrin-key=', want: null },
  ];
  for (const c of cases) assert.equal(findKey(c.bridge, c.cookie), c.want, JSON.stringify(c));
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
