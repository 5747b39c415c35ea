#pragma once
// Masks masked-pref entries on disk so they cannot be read or edited by hand.
//
// The secret lives in the same database as the entries it masks, so this is
// obfuscation against casual editing, not confidentiality: anyone with the
// file and this code can unmask it. What it does give is that a hand-edited,
// moved or truncated entry is detected and ignored.
//
// key hash = HMAC-SHA256(secret, label || key)
// entry key = HKDF-SHA256(secret, info = label || key hash), one per entry
// sealed = version || nonce || AES-256-GCM(value) || tag, with the version,
//          type and key hash bound in as associated data.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/prefs/PrefsValue.h"

namespace poromina::platform {

inline constexpr std::size_t kMaskSecretBytes = 32;
using MaskSecret = std::array<unsigned char, kMaskSecretBytes>;
using KeyHash = std::array<unsigned char, 32>;
using Bytes = std::vector<unsigned char>;

class MaskCipher {
 public:
  // Fresh random secret for a new installation; nullopt if the RNG failed.
  static std::optional<MaskSecret> make_secret();

  explicit MaskCipher(const MaskSecret& secret);
  ~MaskCipher();
  MaskCipher(const MaskCipher&) = delete;
  MaskCipher& operator=(const MaskCipher&) = delete;

  std::optional<KeyHash> hash_key(std::string_view key) const;
  // nullopt only when OpenSSL fails.
  std::optional<Bytes> seal(const KeyHash& key_hash, PrefsType type, std::span<const unsigned char> plain) const;
  // nullopt when the sealed bytes were not made by seal() with this key hash and type.
  std::optional<Bytes> unseal(const KeyHash& key_hash, PrefsType type, std::span<const unsigned char> sealed) const;

 private:
  MaskSecret secret_{};
};

}  // namespace poromina::platform
