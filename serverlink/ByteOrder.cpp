// Byte order of the wire: every number is little-endian. The host's own order
// is asked, not assumed, so a big-endian host writes the same bytes.

#include "serverlink/ByteOrder.h"

#include <cassert>
#include <cstring>

#include "serverlink/GameServerScript.h"

namespace poromina {
namespace {

// Copies the number's bytes as they lie in memory, then puts them in wire order. The value 0x0102
// lies as 02 01 on a little-endian host and stays so; a big-endian host holds 01 02, which is
// reversed to the same 02 01.
template <class T>
std::array<std::uint8_t, sizeof(T)> to_wire(T value) {
  std::array<std::uint8_t, sizeof(T)> host_bytes{};
  std::memcpy(host_bytes.data(), &value, sizeof(T));
  return byte_order::reorder(host_bytes);
}

template <class T>
T from_wire(std::span<const std::uint8_t> data, std::size_t start) {
  // Subtracting avoids the overflow that start + sizeof(T) could have. With 4 bytes, a 16-bit read
  // at 2 passes and one at 3 fails. The test vanishes under NDEBUG, so callers check the length
  // first, as the message analysis does with fits().
  assert(start <= data.size() && sizeof(T) <= data.size() - start);
  std::array<std::uint8_t, sizeof(T)> wire_bytes{};
  // memcpy needs no alignment, and fields that follow a text can start at odd offsets.
  std::memcpy(wire_bytes.data(), data.data() + start, sizeof(T));
  const std::array<std::uint8_t, sizeof(T)> host_bytes = byte_order::reorder(wire_bytes);
  T value{};
  std::memcpy(&value, host_bytes.data(), sizeof(T));
  return value;
}

}  // namespace

std::array<std::uint8_t, 2> GameServerScript::EndianGetBytesInt16(std::int16_t value) { return to_wire(value); }
std::array<std::uint8_t, 2> GameServerScript::EndianGetBytesUInt16(std::uint16_t value) { return to_wire(value); }
// The bit pattern is sent, not a rounded number: an IEEE 754 1.0f goes out as 00 00 80 3F.
std::array<std::uint8_t, 4> GameServerScript::EndianGetBytesFloat(float value) { return to_wire(value); }
std::array<std::uint8_t, 8> GameServerScript::EndianGetBytesDouble(double value) { return to_wire(value); }

// The type must be named, as it cannot be deduced from the arguments. The bytes FE FF give -2 here
// and 65534 in the unsigned reader.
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
