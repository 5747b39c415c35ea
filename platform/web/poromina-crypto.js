// The steps the browser build seals its masked preferences with, from the
// audited noble libraries, as the global the game's wasm calls. The page
// imports this module before it starts the game.
import { gcm } from './node_modules/@noble/ciphers/aes.js';
import { hkdf } from './node_modules/@noble/hashes/hkdf.js';
import { hmac } from './node_modules/@noble/hashes/hmac.js';
import { sha256 } from './node_modules/@noble/hashes/sha2.js';

export const porominaCrypto = Object.freeze({
  hmacSha256: (key, message) => hmac(sha256, key, message),
  // No salt: HKDF then uses a hash-length block of zeros, as OpenSSL does.
  hkdfSha256: (secret, info, length) => hkdf(sha256, secret, undefined, info, length),
  // The sealed form is the ciphertext followed by the 16-byte tag.
  gcmSeal: (key, nonce, plain, aad) => gcm(key, nonce, aad).encrypt(plain),
  // Throws when the tag does not verify.
  gcmOpen: (key, nonce, sealed, aad) => gcm(key, nonce, aad).decrypt(sealed),
});

globalThis.PorominaCrypto = porominaCrypto;
