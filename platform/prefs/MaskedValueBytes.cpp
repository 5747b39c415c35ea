/*
 * Turns preference values into the plain bytes that get sealed and back, and bytes into hex text
 * and back. The encoded bytes do not say what type they hold, so decode_value() must be given the
 * type that was stored beside them. Input that does not fit gives nullopt.
 */
#include "platform/prefs/MaskedValueBytes.h"

#include <cstdint>
#include <cstring>

namespace poromina::platform {

namespace {

// Numbers are sealed as 4 little-endian bytes, whatever the host order.
Bytes encode_u32(std::uint32_t bits) {
  // 1000 becomes 232, 3, 0, 0, since 3 * 256 + 232 = 1000.
  return {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8U),
          static_cast<unsigned char>(bits >> 16U), static_cast<unsigned char>(bits >> 24U)};
}

std::optional<std::uint32_t> decode_u32(const Bytes& bytes) {
  if (bytes.size() != 4) return std::nullopt;
  // Each byte is widened to unsigned before its shift; a plain unsigned char would promote to int,
  // where 128 or more shifted by 24 does not fit.
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8U) |
         (static_cast<std::uint32_t>(bytes[2]) << 16U) | (static_cast<std::uint32_t>(bytes[3]) << 24U);
}

// Bit for bit, as std::bit_cast would (the browser build's library lacks it).
template <typename To, typename From>
To same_bits(From from) {
  static_assert(sizeof(To) == sizeof(From));
  To to{};
  // Copies the pattern without converting the number: 1.0f becomes 0x3F800000, not 1, and -1
  // becomes 0xFFFFFFFF.
  std::memcpy(&to, &from, sizeof to);
  return to;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Bytes encode_value(const PrefsValue& value) {
  if (const auto* number = std::get_if<std::int32_t>(&value)) return encode_u32(same_bits<std::uint32_t>(*number));
  if (const auto* real = std::get_if<float>(&value)) return encode_u32(same_bits<std::uint32_t>(*real));
  const std::string& text = std::get<std::string>(value);
  return Bytes(text.begin(), text.end());
}

std::optional<PrefsValue> decode_value(PrefsType type, const Bytes& plain) {
  switch (type) {
    case PrefsType::int32: {
      const auto bits = decode_u32(plain);
      return bits ? std::optional<PrefsValue>(same_bits<std::int32_t>(*bits)) : std::nullopt;
    }
    case PrefsType::float32: {
      const auto bits = decode_u32(plain);
      return bits ? std::optional<PrefsValue>(same_bits<float>(*bits)) : std::nullopt;
    }
    // Any length will do for a string; no bytes at all give the empty string.
    case PrefsType::string: return PrefsValue{std::string(plain.begin(), plain.end())};
  }
  // Reached when `type` holds a number outside the three named cases.
  return std::nullopt;
}

std::string to_hex(std::span<const unsigned char> bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    // High half first: 0x3C gives "3", then "c".
    hex += kDigits[byte >> 4U];
    hex += kDigits[byte & 0x0FU];
  }
  return hex;
}

std::optional<Bytes> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  Bytes bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = hex_digit(hex[2 * i]);
    const int low = hex_digit(hex[2 * i + 1]);
    // Refusing upper-case digits leaves each byte sequence a single accepted spelling, the one
    // to_hex() writes.
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return bytes;
}

}  // namespace poromina::platform
