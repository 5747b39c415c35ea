// MaskCipher's steps in the browser: randomness from crypto.getRandomValues,
// the rest from the audited noble library the page loads
// (platform/web/poromina-crypto.js sets globalThis.PorominaCrypto).

#include <emscripten/emscripten.h>

#include <cstring>

#include "platform/prefs/MaskPrimitives.h"

EM_JS(int, poromina_random, (unsigned char* out, int length), {
  try {
    // subarray is a view, so the random bytes land straight in the wasm memory; slice would fill a
    // copy that is then dropped.
    crypto.getRandomValues(HEAPU8.subarray(out, out + length));
    return 1;
  } catch (e) {
    return 0;
  }
});

// Inputs are copied out of the wasm memory before the library sees them.
EM_JS(int, poromina_hmac_sha256, (const unsigned char* key, int key_length, const unsigned char* message,
                                  int message_length, unsigned char* out), {
  try {
    const mac = globalThis.PorominaCrypto.hmacSha256(HEAPU8.slice(key, key + key_length),
                                                     HEAPU8.slice(message, message + message_length));
    // The length is checked before copying, because `out` has room for 32 bytes and a longer
    // answer would run over whatever follows it.
    if (mac.length !== 32) return 0;
    HEAPU8.set(mac, out);
    return 1;
  } catch (e) {
    return 0;
  }
});

// Derives out_length bytes from the secret and the info. The wanted length is passed to the
// library and then compared with what came back, so a short key is a failure and not a partly
// filled array.
EM_JS(int, poromina_hkdf_sha256, (const unsigned char* secret, int secret_length, const unsigned char* info,
                                  int info_length, unsigned char* out, int out_length), {
  try {
    const key = globalThis.PorominaCrypto.hkdfSha256(HEAPU8.slice(secret, secret + secret_length),
                                                     HEAPU8.slice(info, info + info_length), out_length);
    if (key.length !== out_length) return 0;
    HEAPU8.set(key, out);
    return 1;
  } catch (e) {
    return 0;
  }
});

// Sealed: `length` bytes of ciphertext into `out`, then the 16-byte tag into `tag`.
EM_JS(int, poromina_gcm_seal, (const unsigned char* key, const unsigned char* nonce, const unsigned char* aad,
                               int aad_length, const unsigned char* input, int length, unsigned char* output,
                               unsigned char* tag), {
  try {
    // The library takes the input before the associated data, the other way round from the C++
    // signature. 32 and 12 are the sizes of Key and Nonce, which come as bare pointers.
    const sealed = globalThis.PorominaCrypto.gcmSeal(HEAPU8.slice(key, key + 32), HEAPU8.slice(nonce, nonce + 12),
                                                     HEAPU8.slice(input, input + length), HEAPU8.slice(aad, aad + aad_length));
    // Ciphertext and tag come back in one array: a 4-byte value gives 20 bytes, 0 to 3 for
    // `output` and 4 to 19 for `tag`.
    if (sealed.length !== length + 16) return 0;
    HEAPU8.set(sealed.subarray(0, length), output);
    HEAPU8.set(sealed.subarray(length), tag);
    return 1;
  } catch (e) {
    return 0;
  }
});

// Here the tag comes before the output pointer, the reverse of poromina_gcm_seal; both are byte
// pointers, so keep the order in step with the call in gcm_open().
EM_JS(int, poromina_gcm_open, (const unsigned char* key, const unsigned char* nonce, const unsigned char* aad,
                               int aad_length, const unsigned char* input, int length, const unsigned char* tag,
                               unsigned char* output), {
  try {
    // Rebuilds the form the sealing call returned, ciphertext with the tag right behind it. The
    // new array lies outside the wasm memory, so views are enough as sources.
    const sealed = new Uint8Array(length + 16);
    sealed.set(HEAPU8.subarray(input, input + length));
    sealed.set(HEAPU8.subarray(tag, tag + 16), length);
    const plain = globalThis.PorominaCrypto.gcmOpen(HEAPU8.slice(key, key + 32), HEAPU8.slice(nonce, nonce + 12),
                                                    sealed, HEAPU8.slice(aad, aad + aad_length));
    if (plain.length !== length) return 0;
    // Written after the library call has returned, so when that call throws, the caller's buffer
    // stays as it was.
    HEAPU8.set(plain, output);
    return 1;
  } catch (e) {
    return 0;  // the tag did not verify, or the library is missing
  }
});

namespace poromina::platform::mask_primitives {

namespace {

int length_of(std::span<const unsigned char> bytes) { return static_cast<int>(bytes.size()); }

}  // namespace

// The size is tested before the call, so a larger request returns false with `out` untouched.
bool random_bytes(std::span<unsigned char> out) {
  // getRandomValues takes at most 65536 bytes a call; MaskCipher asks for 32.
  return out.size() <= 65536 && poromina_random(out.data(), static_cast<int>(out.size())) != 0;
}

// Key doubles as the result type here, since an HMAC-SHA256 is 32 bytes, the same as a key.
bool hmac_sha256(std::span<const unsigned char> key, std::span<const unsigned char> message, Key& out) {
  return poromina_hmac_sha256(key.data(), length_of(key), message.data(), length_of(message), out.data()) != 0;
}

// The length asked for is the size of Key, so the script cannot be told to write more than `out`
// holds.
bool hkdf_sha256(std::span<const unsigned char> secret, std::span<const unsigned char> info, Key& out) {
  return poromina_hkdf_sha256(secret.data(), length_of(secret), info.data(), length_of(info), out.data(),
                              static_cast<int>(out.size())) != 0;
}

// `out` needs in.size() bytes and no more, because the tag is split off into its own array.
// MaskCipher relies on this when it points `out` into the middle of its sealed buffer.
bool gcm_seal(const Key& key, const Nonce& nonce, std::span<const unsigned char> aad,
              std::span<const unsigned char> in, unsigned char* out, Tag& tag) {
  return poromina_gcm_seal(key.data(), nonce.data(), aad.data(), length_of(aad), in.data(), length_of(in), out,
                           tag.data()) != 0;
}

bool gcm_open(const Key& key, const Nonce& nonce, std::span<const unsigned char> aad,
              std::span<const unsigned char> in, unsigned char* out, const Tag& tag) {
  return poromina_gcm_open(key.data(), nonce.data(), aad.data(), length_of(aad), in.data(), length_of(in),
                           tag.data(), out) != 0;
}

void cleanse(std::span<unsigned char> bytes) {
  // A volatile write the optimiser must keep.
  volatile unsigned char* at = bytes.data();
  // Goes byte by byte through the volatile pointer, since memset would not take one; an empty span
  // writes nothing.
  for (std::size_t i = 0; i < bytes.size(); ++i) at[i] = 0;
}

}  // namespace poromina::platform::mask_primitives
