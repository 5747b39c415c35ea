/*
 * Loads the whole key file into memory and parses it front to back: take_line cuts off one line at
 * a time, and the first fault ends the parse with its reason. The parser's reasons name only the
 * line; read_legacy_key_file puts the path in front. A key is returned only when both lines and
 * the end of the file have passed.
 */
#include "session/LegacyKeyFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace poromina {
namespace {

bool is_pass_phrase_char(char c) { return c >= 0x21 && c <= 0x7E; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Two digits make one byte, high half first: "a3" gives 10 * 16 + 3 = 163. The length test comes
// first and keeps the indexing in range.
std::optional<Bytes> parse_salt(std::string_view hex) {
  if (hex.size() != 2 * kLegacySaltSize) return std::nullopt;
  Bytes salt(kLegacySaltSize);
  for (std::size_t i = 0; i < salt.size(); ++i) {
    const int hi = hex_value(hex[2 * i]);
    const int lo = hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    salt[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return salt;
}

// The line at the front of `text` without its end; `text` moves past it.
std::string_view take_line(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  // Without a newline the rest is the last line and `text` becomes empty, so a further call gives
  // an empty line.
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<LegacyKey> parse_legacy_key(std::string_view text, std::string* why) {
  const std::string_view pass_phrase = take_line(text);
  const std::string_view salt_hex = take_line(text);
  if (pass_phrase.size() != kLegacyPassPhraseLength ||
      !std::all_of(pass_phrase.begin(), pass_phrase.end(), is_pass_phrase_char)) {
    *why = "line 1: expected a pass phrase of 100 printable ASCII characters";
    return std::nullopt;
  }
  std::optional<Bytes> salt = parse_salt(salt_hex);
  if (!salt) {
    *why = "line 2: expected 2048 lower-case hexadecimal digits";
    return std::nullopt;
  }
  // A newline after the salt and one blank line more still pass; a second blank line leaves text
  // behind and fails.
  if (!take_line(text).empty() || !text.empty()) {
    *why = "line 3: expected the end of the file";
    return std::nullopt;
  }
  return LegacyKey{std::string(pass_phrase), std::move(*salt)};
}

std::optional<LegacyKey> read_legacy_key_file(const std::filesystem::path& path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = path.string() + ": cannot be read";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::optional<LegacyKey> key = parse_legacy_key(text.str(), why);
  if (!key) *why = path.string() + ": " + *why;
  return key;
}

}  // namespace poromina
