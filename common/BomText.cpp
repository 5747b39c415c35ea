/*
 * Decodes a byte buffer in two steps: mark_of looks for a byte-order mark and reports the encoding
 * with the mark's length, then decode_text_with_bom skips that many bytes and hands the rest to
 * one decoder. The UTF-16 and UTF-32 decoders build numbers with unit_at and write them through
 * append_utf8, while the UTF-8 path leaves the work to sanitize_utf8. No state is kept between
 * calls, and malformed input is replaced rather than reported.
 */
#include "common/BomText.h"

#include <string_view>
#include <vector>

#include "common/Utf8.h"

namespace poromina {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

enum class Encoding { utf8, utf16le, utf16be, utf32le, utf32be };

struct Mark {
  Encoding encoding = Encoding::utf8;
  // Zero means that no mark was found, so the whole input is kept as the body.
  std::size_t length = 0;
};

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  if (bytes.size() < prefix.size()) return false;
  std::size_t i = 0;
  for (std::uint8_t b : prefix) {
    if (bytes[i++] != b) return false;
  }
  return true;
}

// FF FE 00 00 is tested before FF FE: the UTF-32 mark begins with the UTF-16 one.
Mark mark_of(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, {0xEF, 0xBB, 0xBF})) return {Encoding::utf8, 3};
  if (starts_with(bytes, {0xFF, 0xFE, 0x00, 0x00})) return {Encoding::utf32le, 4};
  if (starts_with(bytes, {0x00, 0x00, 0xFE, 0xFF})) return {Encoding::utf32be, 4};
  if (starts_with(bytes, {0xFF, 0xFE})) return {Encoding::utf16le, 2};
  if (starts_with(bytes, {0xFE, 0xFF})) return {Encoding::utf16be, 2};
  return {Encoding::utf8, 0};
}

// Callers must pass a valid code point, since surrogates and values above 0x10FFFF are not
// rejected here. U+20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The most significant byte is shifted in first, so little-endian input is walked from its last
// byte: 3D D8 gives 0xD83D. The caller must make sure that at + width stays within bytes.
std::uint32_t unit_at(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width, bool little) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < width; ++k) {
    const std::uint32_t b = bytes[at + (little ? width - 1 - k : k)];
    v = (v << 8) | b;
  }
  return v;
}

bool is_high_surrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::string decode_utf16(std::span<const std::uint8_t> bytes, bool little) {
  std::string out;
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t u = unit_at(bytes, 2 * i, 2, little);
    // The bound is tested before the next unit is read, so a high surrogate at the very end is not
    // paired with bytes past the input.
    if (is_high_surrogate(u) && i + 1 < units && is_low_surrogate(unit_at(bytes, 2 * i + 2, 2, little))) {
      const std::uint32_t low = unit_at(bytes, 2 * ++i, 2, little);
      // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
    } else {
      // An unpaired surrogate uses up only its own unit; the next one is decoded separately.
      append_utf8(out, is_high_surrogate(u) || is_low_surrogate(u) ? kReplacement : static_cast<char32_t>(u));
    }
  }
  if (bytes.size() % 2 != 0) append_utf8(out, kReplacement);  // a cut-off last unit
  return out;
}

std::string decode_utf32(std::span<const std::uint8_t> bytes, bool little) {
  std::string out;
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    const std::uint32_t c = unit_at(bytes, at, 4, little);
    const bool valid = c <= 0x10FFFF && !is_high_surrogate(c) && !is_low_surrogate(c);
    append_utf8(out, valid ? static_cast<char32_t>(c) : kReplacement);
  }
  // One to three left-over bytes give a single replacement.
  if (bytes.size() % 4 != 0) append_utf8(out, kReplacement);
  return out;
}

std::string decode_utf8(std::span<const std::uint8_t> bytes) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<char> room(utf8_sanitized_capacity(input.size()));
  const std::optional<std::string_view> text = sanitize_utf8(input, room);
  // The view points into room, so it must be copied before returning.
  return text ? std::string(*text) : std::string();
}

}  // namespace

std::string decode_text_with_bom(std::span<const std::uint8_t> bytes) {
  const Mark mark = mark_of(bytes);
  const std::span<const std::uint8_t> body = bytes.subspan(mark.length);
  switch (mark.encoding) {
    case Encoding::utf8:
      return decode_utf8(body);
    case Encoding::utf16le:
      return decode_utf16(body, true);
    case Encoding::utf16be:
      return decode_utf16(body, false);
    case Encoding::utf32le:
      return decode_utf32(body, true);
    case Encoding::utf32be:
      return decode_utf32(body, false);
  }
  return {};
}

}  // namespace poromina
