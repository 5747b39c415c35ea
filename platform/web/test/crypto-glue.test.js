// The browser's sealing steps give the same bytes as OpenSSL (node's own
// crypto), which the native store seals with, and a changed byte fails.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createCipheriv, createHmac, hkdfSync, randomBytes } from 'node:crypto';

import { porominaCrypto } from '../poromina-crypto.js';

const bytes = (text) => new TextEncoder().encode(text);

test('HMAC-SHA256 and HKDF-SHA256 match OpenSSL', () => {
  const secret = randomBytes(32);
  const message = bytes('poromina.prefs.masked.key.v1guid');
  assert.deepEqual(Buffer.from(porominaCrypto.hmacSha256(secret, message)),
                   createHmac('sha256', secret).update(message).digest());
  const info = bytes('poromina.prefs.masked.value.v1 and a key hash');
  assert.deepEqual(Buffer.from(porominaCrypto.hkdfSha256(secret, info, 32)),
                   Buffer.from(hkdfSync('sha256', secret, Buffer.alloc(0), info, 32)));
});

test('AES-256-GCM seals as OpenSSL does and opens only what it sealed', () => {
  const key = randomBytes(32);
  const nonce = randomBytes(12);
  const aad = Uint8Array.of(1, 3, 9, 9);
  for (const plain of [new Uint8Array(0), Uint8Array.of(7), randomBytes(100)]) {
    const sealed = porominaCrypto.gcmSeal(key, nonce, plain, aad);
    const openssl = createCipheriv('aes-256-gcm', key, nonce).setAAD(aad);
    const expected = Buffer.concat([openssl.update(plain), openssl.final(), openssl.getAuthTag()]);
    assert.deepEqual(Buffer.from(sealed), expected);
    assert.deepEqual(Buffer.from(porominaCrypto.gcmOpen(key, nonce, sealed, aad)), Buffer.from(plain));

    const cases = [
      ['a flipped byte', () => { const s = sealed.slice(); s[s.length - 1] ^= 1; return [s, aad]; }],
      ['other bound data', () => [sealed, Uint8Array.of(1, 3, 9, 8)]],
      ['cut short', () => [sealed.slice(0, sealed.length - 1), aad]],
    ];
    for (const [name, make] of cases) {
      const [s, a] = make();
      assert.throws(() => porominaCrypto.gcmOpen(key, nonce, s, a), undefined, name);
    }
  }
});
