// Byte order of the wire: every number is little-endian. The host's own order
// is asked, not assumed, so a big-endian host writes the same bytes.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "serverlink/GameServerScript.h"

namespace poromina {
namespace {

template <class T>
std::array<std::uint8_t, sizeof(T)> to_wire(T value) {
  std::array<std::uint8_t, sizeof(T)> bytes{};
  std::memcpy(bytes.data(), &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

template <class T>
T from_wire(std::span<const std::uint8_t> data, std::size_t start) {
  assert(start + sizeof(T) <= data.size());
  std::array<std::uint8_t, sizeof(T)> bytes{};
  std::memcpy(bytes.data(), data.data() + start, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes.begin(), bytes.end());
  T value{};
  std::memcpy(&value, bytes.data(), sizeof(T));
  return value;
}

}  // namespace

std::array<std::uint8_t, 2> GameServerScript::EndianGetBytesInt16(std::int16_t value) { return to_wire(value); }
std::array<std::uint8_t, 2> GameServerScript::EndianGetBytesUInt16(std::uint16_t value) { return to_wire(value); }
std::array<std::uint8_t, 4> GameServerScript::EndianGetBytesFloat(float value) { return to_wire(value); }
std::array<std::uint8_t, 8> GameServerScript::EndianGetBytesDouble(double value) { return to_wire(value); }

std::int16_t GameServerScript::EndianBitConverterInt16(std::span<const std::uint8_t> data, std::size_t start) {
  return from_wire<std::int16_t>(data, start);
}
std::uint16_t GameServerScript::EndianBitConverterUInt16(std::span<const std::uint8_t> data, std::size_t start) {
  return from_wire<std::uint16_t>(data, start);
}
std::uint32_t GameServerScript::EndianBitConverterUInt32(std::span<const std::uint8_t> data, std::size_t start) {
  return from_wire<std::uint32_t>(data, start);
}
std::uint64_t GameServerScript::EndianBitConverterUInt64(std::span<const std::uint8_t> data, std::size_t start) {
  return from_wire<std::uint64_t>(data, start);
}
float GameServerScript::EndianBitConverterFloat(std::span<const std::uint8_t> data, std::size_t start) {
  return from_wire<float>(data, start);
}
double GameServerScript::EndianBitConverterDouble(std::span<const std::uint8_t> data, std::size_t start) {
  return from_wire<double>(data, start);
}

}  // namespace poromina
