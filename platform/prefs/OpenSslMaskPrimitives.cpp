/*
 * Carries out the masking steps with OpenSSL. gcm_seal() and gcm_open() share run_gcm(), where a
 * flag picks the encrypt or decrypt calls and decides whether the tag is read or produced.
 * Contexts sit in unique_ptrs with their own deleters, so an early return frees them. OpenSSL's
 * results are reduced to true or false.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <memory>

#include "platform/prefs/MaskPrimitives.h"

namespace poromina::platform::mask_primitives {

namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Runs AES-256-GCM over `in` into `out` (same size); encrypt or decrypt.
bool run_gcm(bool encrypt, const Key& key, const Nonce& nonce, std::span<const unsigned char> aad,
             std::span<const unsigned char> in, unsigned char* out, Tag& tag) {
  const CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (ctx == nullptr) return false;
  // No nonce length is set because GCM's default in OpenSSL is 12 bytes, which is kNonceBytes;
  // another size would need a control call first.
  const int init = encrypt ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data())
                           : EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data());
  if (init != 1) return false;
  const auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  int written = 0;
  // A null output pointer marks the bytes as associated data, which has to go in before the value
  // itself.
  if (update(ctx.get(), nullptr, &written, aad.data(), static_cast<int>(aad.size())) != 1) return false;
  // An empty value has nothing to feed in and its pointer may be null; the tag still covers the
  // associated data.
  if (!in.empty() && update(ctx.get(), out, &written, in.data(), static_cast<int>(in.size())) != 1) return false;
  // The expected tag must be set before the final call, which does the comparison.
  if (!encrypt && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1) return false;
  // GCM adds no padding, so the final call yields no bytes; this gives it a valid place to point
  // at.
  unsigned char tail[16] = {};
  const int final_ok = encrypt ? EVP_EncryptFinal_ex(ctx.get(), tail, &written)
                               : EVP_DecryptFinal_ex(ctx.get(), tail, &written);
  if (final_ok != 1) return false;  // on decrypt: the tag did not verify
  // When encrypting, the tag exists only after the final call, so it is fetched last.
  return !encrypt || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) == 1;
}

}  // namespace

bool random_bytes(std::span<unsigned char> out) {
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

bool hmac_sha256(std::span<const unsigned char> key, std::span<const unsigned char> message, Key& out) {
  unsigned int length = 0;
  // HMAC returns null on failure; `length` is compared afterwards, once it has been filled in.
  return HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), out.data(),
              &length) != nullptr &&
         length == out.size();
}

bool hkdf_sha256(std::span<const unsigned char> secret, std::span<const unsigned char> info, Key& out) {
  const PkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  // Goes in as the room in `out` and comes back as the number of bytes derived.
  std::size_t length = out.size();
  // The order matters: init first, then the digest, secret and info, and the derivation last. The
  // chain stops at the first step that fails. No salt is set.
  return ctx != nullptr && EVP_PKEY_derive_init(ctx.get()) == 1 &&
         EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) == 1 &&
         EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), secret.data(), static_cast<int>(secret.size())) == 1 &&
         EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), info.data(), static_cast<int>(info.size())) == 1 &&
         EVP_PKEY_derive(ctx.get(), out.data(), &length) == 1 && length == out.size();
}

bool gcm_seal(const Key& key, const Nonce& nonce, std::span<const unsigned char> aad,
              std::span<const unsigned char> in, unsigned char* out, Tag& tag) {
  return run_gcm(true, key, nonce, aad, in, out, tag);
}

bool gcm_open(const Key& key, const Nonce& nonce, std::span<const unsigned char> aad,
              std::span<const unsigned char> in, unsigned char* out, const Tag& tag) {
  // run_gcm() takes the tag by non-const reference because sealing writes to it, so opening passes
  // a copy.
  Tag expected = tag;
  return run_gcm(false, key, nonce, aad, in, out, expected);
}

void cleanse(std::span<unsigned char> bytes) { OPENSSL_cleanse(bytes.data(), bytes.size()); }

}  // namespace poromina::platform::mask_primitives
