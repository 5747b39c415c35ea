#include "platform/prefs/MaskCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace poromina::platform {

namespace {

constexpr unsigned char kFormatVersion = 1;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kOverheadBytes = 1 + kNonceBytes + kTagBytes;
constexpr std::string_view kKeyLabel = "poromina.prefs.masked.key.v1";
constexpr std::string_view kValueLabel = "poromina.prefs.masked.value.v1";

using EntryKey = std::array<unsigned char, 32>;
using Nonce = std::array<unsigned char, kNonceBytes>;
using Tag = std::array<unsigned char, kTagBytes>;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Wipes the derived key however the operation ends.
struct CleansedKey {
  EntryKey bytes{};
  ~CleansedKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

const unsigned char* as_bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

Bytes value_info(const KeyHash& key_hash) {
  Bytes info(as_bytes(kValueLabel), as_bytes(kValueLabel) + kValueLabel.size());
  info.insert(info.end(), key_hash.begin(), key_hash.end());
  return info;
}

Bytes associated_data(const KeyHash& key_hash, PrefsType type) {
  Bytes aad(2 + key_hash.size());
  aad[0] = kFormatVersion;
  aad[1] = static_cast<unsigned char>(type);
  std::copy(key_hash.begin(), key_hash.end(), aad.begin() + 2);
  return aad;
}

bool derive_entry_key(const MaskSecret& secret, const KeyHash& key_hash, CleansedKey& out) {
  const PkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  const Bytes info = value_info(key_hash);
  std::size_t length = out.bytes.size();
  return ctx != nullptr && EVP_PKEY_derive_init(ctx.get()) == 1 &&
         EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) == 1 &&
         EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), secret.data(), static_cast<int>(secret.size())) == 1 &&
         EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), info.data(), static_cast<int>(info.size())) == 1 &&
         EVP_PKEY_derive(ctx.get(), out.bytes.data(), &length) == 1 && length == out.bytes.size();
}

// Runs AES-256-GCM over `in` into `out` (same size); encrypt or decrypt.
bool run_gcm(bool encrypt, const EntryKey& key, const Nonce& nonce, std::span<const unsigned char> aad,
             std::span<const unsigned char> in, unsigned char* out, Tag& tag) {
  const CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (ctx == nullptr) return false;
  const int init = encrypt ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data())
                           : EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data());
  if (init != 1) return false;
  const auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  int written = 0;
  if (update(ctx.get(), nullptr, &written, aad.data(), static_cast<int>(aad.size())) != 1) return false;
  if (!in.empty() && update(ctx.get(), out, &written, in.data(), static_cast<int>(in.size())) != 1) return false;
  if (!encrypt && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1) return false;
  unsigned char tail[16] = {};
  const int final_ok = encrypt ? EVP_EncryptFinal_ex(ctx.get(), tail, &written)
                               : EVP_DecryptFinal_ex(ctx.get(), tail, &written);
  if (final_ok != 1) return false;  // on decrypt: the tag did not verify
  return !encrypt || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) == 1;
}

}  // namespace

std::optional<MaskSecret> MaskCipher::make_secret() {
  MaskSecret secret{};
  if (RAND_bytes(secret.data(), static_cast<int>(secret.size())) != 1) return std::nullopt;
  return secret;
}

MaskCipher::MaskCipher(const MaskSecret& secret) : secret_(secret) {}

MaskCipher::~MaskCipher() { OPENSSL_cleanse(secret_.data(), secret_.size()); }

std::optional<KeyHash> MaskCipher::hash_key(std::string_view key) const {
  Bytes message(as_bytes(kKeyLabel), as_bytes(kKeyLabel) + kKeyLabel.size());
  message.insert(message.end(), as_bytes(key), as_bytes(key) + key.size());
  KeyHash hash{};
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()), message.data(), message.size(),
           hash.data(), &length) == nullptr ||
      length != hash.size()) {
    return std::nullopt;
  }
  return hash;
}

std::optional<Bytes> MaskCipher::seal(const KeyHash& key_hash, PrefsType type,
                                      std::span<const unsigned char> plain) const {
  CleansedKey key;
  Nonce nonce{};
  Tag tag{};
  if (!derive_entry_key(secret_, key_hash, key)) return std::nullopt;
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) return std::nullopt;
  Bytes sealed(kOverheadBytes + plain.size());
  sealed[0] = kFormatVersion;
  std::copy(nonce.begin(), nonce.end(), sealed.begin() + 1);
  unsigned char* const body = sealed.data() + 1 + kNonceBytes;
  if (!run_gcm(true, key.bytes, nonce, associated_data(key_hash, type), plain, body, tag)) return std::nullopt;
  std::copy(tag.begin(), tag.end(), sealed.end() - kTagBytes);
  return sealed;
}

std::optional<Bytes> MaskCipher::unseal(const KeyHash& key_hash, PrefsType type,
                                        std::span<const unsigned char> sealed) const {
  if (sealed.size() < kOverheadBytes || sealed[0] != kFormatVersion) return std::nullopt;
  CleansedKey key;
  if (!derive_entry_key(secret_, key_hash, key)) return std::nullopt;
  Nonce nonce{};
  Tag tag{};
  std::copy_n(sealed.begin() + 1, kNonceBytes, nonce.begin());
  std::copy_n(sealed.end() - kTagBytes, kTagBytes, tag.begin());
  const auto body = sealed.subspan(1 + kNonceBytes, sealed.size() - kOverheadBytes);
  Bytes plain(body.size());
  if (!run_gcm(false, key.bytes, nonce, associated_data(key_hash, type), body, plain.data(), tag)) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

}  // namespace poromina::platform
