/*
 * Checks text byte by byte: whether it is well-formed UTF-8, whether it holds characters that are
 * refused, and whether a GUID or nickname is acceptable. utf8_sequence_at is the base: validation
 * and the character scan both advance by the length it returns, and code_point_at decodes a
 * sequence already measured that way. nickname_problem puts the checks together and reports the
 * first that fails. Nothing here keeps state between calls.
 */
#include "server/TextRules.h"

#include <array>
#include <cassert>
#include <cstdint>

namespace poromina::server {
namespace {

// Length of the sequence that starts with `lead`, 0 when it cannot start one.
std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII; leads above F4
  // would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The allowed range of the second byte narrows for some leads (overlongs,
// surrogates, values past U+10FFFF).
bool second_byte_ok(std::uint8_t lead, std::uint8_t second) {
  switch (lead) {
    // E0 9F BF would decode to 0x7FF, which fits in two bytes, so the second byte starts at A0
    // here.
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return second >= 0x80 && second <= 0xBF;
  }
}

bool is_continuation(std::uint8_t b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

// The caller must pass `at` below text.size(), since the lead is read unchecked; that also keeps
// the subtraction below from wrapping. A sequence cut off by the end of the text gives 0.
std::size_t utf8_sequence_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  const std::size_t n = sequence_length(lead);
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

char32_t code_point_at(std::string_view text, std::size_t at, std::size_t length) {
  assert(length >= 1 && length <= 4 && at + length <= text.size());
  const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(text[at + k])); };
  if (length == 1) return byte(0);
  // Indexed by length, so the first two entries go unused. For E2 80 8B the lead leaves 2, then
  // 0x80, then 0x200B.
  constexpr std::array<char32_t, 5> kLeadBits{0, 0, 0x1F, 0x0F, 0x07};
  char32_t c = byte(0) & kLeadBits[length];
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (byte(k) & 0x3F);
  return c;
}

bool is_refused_character(char32_t c, char32_t previous) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // C0, DEL, C1
  if (c == 0x061C || c == 0x200E || c == 0x200F) return true;  // bidi marks
  if (c >= 0x202A && c <= 0x202E) return true;                  // embeddings and overrides
  if (c >= 0x2066 && c <= 0x2069) return true;                  // isolates
  if (c == 0x200B || c == 0x200C || c == 0x2060 || c == 0xFEFF) return true;  // zero width, BOM
  if (c == 0x2028 || c == 0x2029) return true;                  // line and paragraph separators
  // A joiner is kept only where it can bind emoji. At the start of the text, or after another
  // joiner, it is refused.
  if (c == 0x200D) {
    const bool after_pictograph = (previous >= 0x1F000 && previous <= 0x1FAFF) ||
                                  (previous >= 0x2600 && previous <= 0x27BF) || previous == 0xFE0F;
    return !after_pictograph;
  }
  return false;
}

bool has_control_characters(std::string_view text) {
  char32_t previous = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8_sequence_at(text, i);
    // An invalid byte stands for its own value and is stepped over singly, so the scan still
    // reaches the rest of malformed text.
    const char32_t c = n == 0 ? static_cast<std::uint8_t>(text[i]) : code_point_at(text, i, n);
    // A stray byte of 0x80 to 0x9F is no C1 control: only its UTF-8 form is.
    if ((n != 0 || c < 0x80) && is_refused_character(c, previous)) return true;
    previous = c;
    i += n == 0 ? 1 : n;
  }
  return false;
}

// Groups of 8-4-4-4-12 in lowercase hex; uppercase digits are refused.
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
  // The limit counts bytes, not characters, and a nickname of exactly max_bytes passes, as does an
  // empty one.
  if (nickname.size() > max_bytes) {
    return "nickname of " + std::to_string(nickname.size()) + " bytes, limit " + std::to_string(max_bytes);
  }
  if (!is_valid_utf8(nickname)) return std::string("nickname is not valid UTF-8");
  if (has_control_characters(nickname)) return std::string("nickname holds control characters");
  return std::nullopt;
}

}  // namespace poromina::server
