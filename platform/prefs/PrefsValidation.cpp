/*
 * Decides which keys and values may be stored and makes keys printable for the log. Both problem
 * checks rest on the same UTF-8 decoder, which walks the text one sequence at a time, and they
 * return the reason as text so that the caller can add it to its own message.
 */
#include "platform/prefs/PrefsValidation.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace poromina::platform {

namespace {

// Counts bytes, not characters. The message in key_problem spells the number out, so change both
// together.
constexpr std::size_t kMaxKeyBytes = 1024;

bool is_continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// Length of the sequence starting at text[at], or 0 when it is not valid UTF-8.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead < 0x80U) return 1;
  // The lead byte's high bits give the length and its low bits start the code. For E2 82 AC the
  // length is 3 and the code goes from 0x2 to 0x82 to 0x20AC.
  if ((lead & 0xE0U) == 0xC0U) { length = 2; code = lead & 0x1FU; }
  else if ((lead & 0xF0U) == 0xE0U) { length = 3; code = lead & 0x0FU; }
  else if ((lead & 0xF8U) == 0xF0U) { length = 4; code = lead & 0x07U; }
  else return 0;
  // The caller keeps at below the size, so the subtraction cannot wrap. Without this check a
  // sequence cut off at the end would be read past the text.
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(i))) return 0;
    code = (code << 6U) | (byte(i) & 0x3FU);
  }
  // Indexed by sequence length. C0 80 decodes to 0, below the 0x80 that needs two bytes, so it is
  // refused as overlong.
  constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool overlong = code < kSmallest[length];
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return (overlong || surrogate || code > 0x10FFFF) ? 0 : length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::optional<std::string> key_problem(std::string_view key) {
  if (key.empty()) return "the key is empty";
  if (key.size() > kMaxKeyBytes) return "the key is longer than 1024 bytes";
  if (!is_valid_utf8(key)) return "the key is not valid UTF-8";
  return std::nullopt;
}

std::optional<std::string> value_problem(const PrefsValue& value) {
  // SQLite stores NaN as NULL, and no setting means "not a number".
  if (const auto* number = std::get_if<float>(&value); number != nullptr && std::isnan(*number)) {
    return "the value is NaN";
  }
  if (const auto* text = std::get_if<std::string>(&value); text != nullptr && !is_valid_utf8(*text)) {
    return "the value is not valid UTF-8";
  }
  return std::nullopt;
}

std::string quoted_key(std::string_view key) {
  std::string out = "'";
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    // The quote and backslash are escaped as well, so a key cannot appear to end early or imitate
    // an escape: a quote becomes \x27. Bytes from 0x80 up pass unchanged.
    if (byte < 0x20U || byte == 0x7FU || c == '\'' || c == '\\') {
      char escaped[8] = {};
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

}  // namespace poromina::platform
