/*
 * Makes random identities as text and checks the form of texts that should hold one. Sixteen
 * random bytes get their version and variant bits set and are then written as hex; the check looks
 * at length, hyphen places and digits.
 */
#include "session/Guid.h"

#ifndef __EMSCRIPTEN__
#include <openssl/rand.h>
#endif

#include <array>
#include <cstdint>
#include <random>

namespace poromina {

std::string new_guid_text() {
  std::array<std::uint8_t, 16> b{};
#ifdef __EMSCRIPTEN__
  // The browser's random_device is its crypto.getRandomValues.
  const bool drawn = false;
#else
  const bool drawn = RAND_bytes(b.data(), static_cast<int>(b.size())) == 1;
#endif
  if (!drawn) {
    // The identity only has to be unique, not secret; fall back to the OS source.
    std::random_device device;
    for (auto& byte : b) byte = static_cast<std::uint8_t>(device());
  }
  // Keeps the low four random bits and sets the high four: 0xAB becomes 0x4B.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  // A hyphen goes before bytes 4, 6, 8 and 10, which puts them at characters 8, 13, 18 and 23, the
  // places is_well_formed_guid tests.
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0x0F]);
  }
  return out;
}

bool is_well_formed_guid(std::string_view text) {
  constexpr std::size_t kLength = 36;
  if (text.size() != kLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex_digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (hyphen_place ? c != '-' : !hex_digit) return false;
  }
  return true;
}

}  // namespace poromina
