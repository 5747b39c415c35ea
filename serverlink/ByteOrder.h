#pragma once
// Conversion between a host's in-memory bytes and the wire's little-endian
// order. The host order is a parameter so that the big-endian path can be
// exercised on any machine; callers use the native default.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace poromina::byte_order {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "mixed-endian hosts are not supported");

// The bytes of a number as `host` holds it in memory, put in wire order, or
// the reverse: reordering is its own inverse.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> reorder(std::array<std::uint8_t, N> bytes,
                                              std::endian host = std::endian::native) {
  if (host == std::endian::big) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

}  // namespace poromina::byte_order
