import assert from 'node:assert/strict';
import { createHash, createHmac, randomBytes } from 'node:crypto';
import { test } from 'node:test';
import { assetAddress, imageAddress } from '../../src/image_address.js';
import { hmacSha256Hex, sha256 } from '../../src/sha256.js';

const hex = (bytes) => Buffer.from(bytes).toString('hex');

test('SHA-256 and HMAC agree with the known values and with node at every padding length', () => {
  assert.equal(hex(sha256(new TextEncoder().encode('abc'))),
    'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
  // RFC 4231, test case 2 (the server's test checks the same value).
  assert.equal(hmacSha256Hex('Jefe', 'what do ya want for nothing?'),
    '5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843');
  for (let length = 0; length < 200; length++) {
    const bytes = randomBytes(length);
    assert.equal(hex(sha256(bytes)), createHash('sha256').update(bytes).digest('hex'), `length ${length}`);
  }
  const longKey = 'k'.repeat(100);
  const path = '/home/ayşe/.local/share/com.tellan.kavrin/taramalar/1700000000000/sayfa-001.png';
  assert.equal(hmacSha256Hex(longKey, path), createHmac('sha256', longKey).update(path).digest('hex'));
});

test('an image address escapes the path and carries its capability, never the key', () => {
  const key = 'HJ.oy%j=g!!z}]@V&x/?';
  const path = '/veri/taramalar/sınav 1/sayfa#1.png';
  const address = assetAddress(key, path);
  assert.equal(address,
    `/asset/%2Fveri%2Ftaramalar%2Fs%C4%B1nav%201%2Fsayfa%231.png?cap=${createHmac('sha256', key).update(path).digest('hex')}`);
  assert.ok(!address.includes(encodeURIComponent(key)) && !address.includes(key));
});

test('the page\'s image address uses the window\'s key, and is empty without one', () => {
  assert.equal(imageAddress('/a.png'), '');
  globalThis.__KAVRIN__ = { key: 'pencere' };
  try {
    assert.equal(imageAddress('/a.png'), assetAddress('pencere', '/a.png'));
  } finally {
    delete globalThis.__KAVRIN__;
  }
});
