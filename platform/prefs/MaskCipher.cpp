/*
 * Hashes preference names and seals or unseals their values, all under one secret. A caller takes
 * hash_key() of a name first and hands that hash, with the value's type, to seal() or unseal().
 * Both derive the entry's own key from the secret and the hash, and wipe it on leaving. A failing
 * primitive comes back as nullopt.
 */
#include "platform/prefs/MaskCipher.h"

#include <algorithm>

#include "platform/prefs/MaskPrimitives.h"

namespace poromina::platform {

namespace {

constexpr unsigned char kFormatVersion = 1;
constexpr std::size_t kNonceBytes = mask_primitives::kNonceBytes;
constexpr std::size_t kTagBytes = mask_primitives::kTagBytes;
// 1 + 12 + 16 = 29 bytes, so a 4-byte number is stored as 33.
constexpr std::size_t kOverheadBytes = 1 + kNonceBytes + kTagBytes;
// Separate labels keep the two uses of the secret apart. Changing this one makes stored entries
// impossible to find, changing the other makes them impossible to open.
constexpr std::string_view kKeyLabel = "poromina.prefs.masked.key.v1";
constexpr std::string_view kValueLabel = "poromina.prefs.masked.value.v1";

namespace primitives = mask_primitives;
using EntryKey = primitives::Key;
using Nonce = primitives::Nonce;
using Tag = primitives::Tag;

// Wipes the derived key however the operation ends.
struct CleansedKey {
  EntryKey bytes{};
  ~CleansedKey() { primitives::cleanse(bytes); }
};

const unsigned char* as_bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

Bytes value_info(const KeyHash& key_hash) {
  Bytes info(as_bytes(kValueLabel), as_bytes(kValueLabel) + kValueLabel.size());
  info.insert(info.end(), key_hash.begin(), key_hash.end());
  return info;
}

// The tag covers these 34 bytes although they are not part of the ciphertext, so a sealed value
// copied to another key hash, or relabelled with another type, no longer opens.
Bytes associated_data(const KeyHash& key_hash, PrefsType type) {
  Bytes aad(2 + key_hash.size());
  aad[0] = kFormatVersion;
  aad[1] = static_cast<unsigned char>(type);
  std::copy(key_hash.begin(), key_hash.end(), aad.begin() + 2);
  return aad;
}

bool derive_entry_key(const MaskSecret& secret, const KeyHash& key_hash, CleansedKey& out) {
  return primitives::hkdf_sha256(secret, value_info(key_hash), out.bytes);
}

}  // namespace

std::optional<MaskSecret> MaskCipher::make_secret() {
  MaskSecret secret{};
  if (!primitives::random_bytes(secret)) return std::nullopt;
  return secret;
}

MaskCipher::MaskCipher(const MaskSecret& secret) : secret_(secret) {}

MaskCipher::~MaskCipher() { primitives::cleanse(secret_); }

std::optional<KeyHash> MaskCipher::hash_key(std::string_view key) const {
  Bytes message(as_bytes(kKeyLabel), as_bytes(kKeyLabel) + kKeyLabel.size());
  message.insert(message.end(), as_bytes(key), as_bytes(key) + key.size());
  KeyHash hash{};
  if (!primitives::hmac_sha256(secret_, message, hash)) return std::nullopt;
  return hash;
}

std::optional<Bytes> MaskCipher::seal(const KeyHash& key_hash, PrefsType type,
                                      std::span<const unsigned char> plain) const {
  CleansedKey key;
  Nonce nonce{};
  Tag tag{};
  if (!derive_entry_key(secret_, key_hash, key)) return std::nullopt;
  // The entry key is the same at each write of a given name, and GCM must not repeat a nonce under
  // one key, hence a new random nonce per seal.
  if (!primitives::random_bytes(nonce)) return std::nullopt;
  Bytes sealed(kOverheadBytes + plain.size());
  sealed[0] = kFormatVersion;
  std::copy(nonce.begin(), nonce.end(), sealed.begin() + 1);
  unsigned char* const body = sealed.data() + 1 + kNonceBytes;
  if (!primitives::gcm_seal(key.bytes, nonce, associated_data(key_hash, type), plain, body, tag)) return std::nullopt;
  std::copy(tag.begin(), tag.end(), sealed.end() - kTagBytes);
  return sealed;
}

std::optional<Bytes> MaskCipher::unseal(const KeyHash& key_hash, PrefsType type,
                                        std::span<const unsigned char> sealed) const {
  // The size test comes first, so that the version byte and the fixed offsets below lie inside the
  // span. Exactly 29 bytes passes and stands for an empty value.
  if (sealed.size() < kOverheadBytes || sealed[0] != kFormatVersion) return std::nullopt;
  CleansedKey key;
  if (!derive_entry_key(secret_, key_hash, key)) return std::nullopt;
  Nonce nonce{};
  Tag tag{};
  std::copy_n(sealed.begin() + 1, kNonceBytes, nonce.begin());
  std::copy_n(sealed.end() - kTagBytes, kTagBytes, tag.begin());
  // For 33 sealed bytes the body starts at offset 13 and is 4 long.
  const auto body = sealed.subspan(1 + kNonceBytes, sealed.size() - kOverheadBytes);
  Bytes plain(body.size());
  if (!primitives::gcm_open(key.bytes, nonce, associated_data(key_hash, type), body, plain.data(), tag)) {
    // Decryption can write output before the tag is checked, so the buffer is wiped rather than
    // left in freed memory.
    primitives::cleanse(plain);
    return std::nullopt;
  }
  return plain;
}

}  // namespace poromina::platform
