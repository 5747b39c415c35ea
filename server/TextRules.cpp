/*
 * Checks text byte by byte without changing it. The UTF-8 part rests on utf8_sequence_at, which
 * takes a length from the lead byte and then tests the bytes after it; is_valid_utf8 walks the
 * text by the lengths it returns and stops at the first 0. nickname_problem applies the size,
 * UTF-8 and control checks in that order and reports the first that fails.
 */
#include "server/TextRules.h"

#include <array>
#include <cstdint>

namespace poromina::server {
namespace {

// Length of the sequence that starts with `lead`, 0 when it cannot start one.
std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The allowed range of the second byte narrows for some leads (overlongs,
// surrogates, values past U+10FFFF).
bool second_byte_ok(std::uint8_t lead, std::uint8_t second) {
  switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return second >= 0x80 && second <= 0xBF;
  }
}

bool is_continuation(std::uint8_t b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

std::size_t utf8_sequence_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  const std::size_t n = sequence_length(lead);
  // Comparing with the bytes left must come before the reads below: a text ending in E3 81 gives n
  // = 3 with 2 left, so the result is 0 and nothing past the end is read.
  if (n == 0 || n > text.size() - at) return 0;
  if (n > 1 && !second_byte_ok(lead, static_cast<std::uint8_t>(text[at + 1]))) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (!is_continuation(static_cast<std::uint8_t>(text[at + k]))) return 0;
  }
  return n;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t n = utf8_sequence_at(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool has_control_characters(std::string_view text) {
  for (const char c : text) {
    // Without the cast, a byte such as E3 would be negative where char is signed and would count
    // as below 0x20.
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

bool is_valid_guid(std::string_view guid) {
  constexpr std::array<std::size_t, 4> dashes{8, 13, 18, 23};
  if (guid.size() != 36) return false;
  for (std::size_t i = 0; i < guid.size(); ++i) {
    const char c = guid[i];
    const bool dash_here = i == dashes[0] || i == dashes[1] || i == dashes[2] || i == dashes[3];
    if (dash_here) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> nickname_problem(std::string_view nickname, std::size_t max_bytes) {
  if (nickname.size() > max_bytes) {
    return "nickname of " + std::to_string(nickname.size()) + " bytes, limit " + std::to_string(max_bytes);
  }
  if (!is_valid_utf8(nickname)) return std::string("nickname is not valid UTF-8");
  if (has_control_characters(nickname)) return std::string("nickname holds control characters");
  return std::nullopt;
}

}  // namespace poromina::server
