/*
 * Derives a stored key and a log label from a guid, using OpenSSL's SHA-256 and a plain prefix.
 */
#include "server/PlayerKey.h"

#include <openssl/evp.h>

#include <array>

namespace poromina::server {

std::string player_key(std::string_view guid) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  const int ok = EVP_Digest(guid.data(), guid.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  // An empty key means the digest failed; a successful one has 64 characters.
  if (ok != 1) return out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 0x0F]);
  }
  return out;
}

// A guid shorter than 8 characters is shown whole, since substr() stops at the end.
std::string guid_label(std::string_view guid) { return std::string(guid.substr(0, 8)) + "..."; }

}  // namespace poromina::server
