/*
 * Builds messages from little-endian integers and raw text joined with cat, and converts between
 * bytes and spaced hex so that tables and failure messages stay readable.
 */
#pragma once
// Little builders for wire bytes, written out by hand (not through the code
// under test) so that the tests pin the byte order.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace poromina::test {

using Bytes = std::vector<std::uint8_t>;

// Lowest byte first: le(0x0102, 2) gives 02 01.
inline Bytes le(std::uint64_t value, int width) {
  Bytes out;
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

// The cast to uint16 keeps the two's complement bits, so -2 becomes FE FF and is not widened with
// extra set bits.
inline Bytes i16(std::int16_t v) { return le(static_cast<std::uint16_t>(v), 2); }
inline Bytes u16(std::uint16_t v) { return le(v, 2); }
inline Bytes u32(std::uint32_t v) { return le(v, 4); }
inline Bytes u64(std::uint64_t v) { return le(v, 8); }
inline Bytes raw(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// "68 00 05 00" -> the four bytes.
inline Bytes hex(std::string_view text) {
  Bytes out;
  std::string digits;
  for (char c : text) {
    if (c == ' ') continue;
    digits += c;
    // A byte is written once two digits are collected; a single digit left at the end is dropped
    // without an error.
    if (digits.size() == 2) {
      out.push_back(static_cast<std::uint8_t>(std::stoi(digits, nullptr, 16)));
      digits.clear();
    }
  }
  return out;
}

inline std::string hex_of(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

}  // namespace poromina::test
