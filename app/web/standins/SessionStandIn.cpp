// The browser's session pieces that the desktop builds on libcrypto: a GUID
// from the browser's random source, and no legacy values (nothing in a
// browser was stored by an earlier version).

#include <array>
#include <cstdint>
#include <random>

#include "session/Base64.h"
#include "session/Guid.h"
#include "session/ZDatabase.h"

namespace poromina {
namespace {

constexpr const char* kNoLegacy = "values of earlier versions are not read in the browser";

}  // namespace

std::string new_guid_text() {
  // emscripten's random_device reads crypto.getRandomValues.
  std::random_device device;
  std::array<std::uint8_t, 16> b{};
  for (auto& byte : b) byte = static_cast<std::uint8_t>(device());
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0x0F]);
  }
  return out;
}

bool is_well_formed_guid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex_digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (hyphen_place ? c != '-' : !hex_digit) return false;
  }
  return true;
}

std::optional<Bytes> decode_base64(std::string_view /*text*/, std::string* error) {
  if (error != nullptr) *error = kNoLegacy;
  return std::nullopt;
}

std::optional<Bytes> ZDatabase::ReadEncBytes(const platform::PrefsStore& /*prefs*/, const LegacyKey& /*key*/,
                                             std::string_view /*fieldName*/, std::string* /*error*/) {
  return std::nullopt;
}

std::string ZDatabase::ReadEncString(const platform::PrefsStore& /*prefs*/, const LegacyKey& /*key*/,
                                     std::string_view /*fieldName*/, std::string* /*error*/) {
  return "";
}

int ZDatabase::ReadEncInt(const platform::PrefsStore& /*prefs*/, const LegacyKey& /*key*/,
                          std::string_view /*fieldName*/, int defaultValue, std::string* /*error*/) {
  return defaultValue;
}

}  // namespace poromina
