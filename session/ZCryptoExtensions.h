#pragma once
// Decryption of the values earlier versions stored: AES-256-CBC with PKCS #7
// padding, key and IV from PBKDF2-HMAC-SHA1 over the pass phrase and the
// salt table. The key is not built in: it comes from the key file
// (LegacyKeyFile.h).

#include <openssl/evp.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "session/LegacyBytes.h"

namespace poromina {

struct ZCryptoExtensions {
  static constexpr int kIterations = 1000;
  static constexpr std::size_t kKeySize = 32;
  static constexpr std::size_t kIvSize = 16;
  // The decrypted stream is read in chunks of this many bytes.
  static constexpr std::size_t kChunkSize = 512;

  // None for no or empty `source`. A wrong length or bad padding (also what
  // a wrong key usually gives) returns none with `error` set.
  static std::optional<Bytes> DecryptWithAES(const std::optional<Bytes>& source, const LegacyKey& key,
                                             std::string* error);
  static std::optional<Bytes> DecryptWithAES(const std::optional<Bytes>& source, std::string_view keyStr,
                                             std::span<const std::uint8_t> key, std::string* error);
  // Sets `cipher` up for AES-256-CBC decryption with the derived key and IV
  // (the IV is the first 16 bytes of a restarted derivation). False when
  // libcrypto refuses.
  static bool BuildAESKeys(EVP_CIPHER_CTX* cipher, std::string_view keyStr, std::span<const std::uint8_t> key);
  // UTF-8 unless a byte-order mark says otherwise; malformed input becomes U+FFFD.
  static std::string BytesToString(const std::optional<Bytes>& source);
};

}  // namespace poromina
