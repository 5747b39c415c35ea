#pragma once
// The cryptographic steps MaskCipher is made of, from a library chosen at
// link time: OpenSSL in the native build, the browser build's audited
// JavaScript library there. Each returns false when the library fails; the
// open step also when the tag does not verify.
#include <array>
#include <cstddef>
#include <span>

namespace poromina::platform::mask_primitives {

inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;
using Key = std::array<unsigned char, kKeyBytes>;
using Nonce = std::array<unsigned char, kNonceBytes>;
using Tag = std::array<unsigned char, kTagBytes>;

bool random_bytes(std::span<unsigned char> out);
bool hmac_sha256(std::span<const unsigned char> key, std::span<const unsigned char> message, Key& out);
bool hkdf_sha256(std::span<const unsigned char> secret, std::span<const unsigned char> info, Key& out);
// AES-256-GCM; `out` has room for as many bytes as `in`.
bool gcm_seal(const Key& key, const Nonce& nonce, std::span<const unsigned char> aad,
              std::span<const unsigned char> in, unsigned char* out, Tag& tag);
bool gcm_open(const Key& key, const Nonce& nonce, std::span<const unsigned char> aad,
              std::span<const unsigned char> in, unsigned char* out, const Tag& tag);
// Wipes key material in a way the optimiser keeps.
void cleanse(std::span<unsigned char> bytes);

}  // namespace poromina::platform::mask_primitives
