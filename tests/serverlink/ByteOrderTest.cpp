/*
 * Checks that numbers are little-endian on the wire whatever the byte order of the host. The
 * reorder test feeds in memory images for both kinds of host, built by memory_of, and also runs
 * the conversion backwards. The other tests go through the GameServerScript functions on the
 * machine at hand, comparing written bytes with hex text and reading values back from inside a
 * larger buffer.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "serverlink/ByteOrder.h"
#include "serverlink/GameServerScript.h"
#include "tests/serverlink/MessageBytes.h"

namespace poromina {
namespace {

using test::Bytes;
using test::hex;

// Turns arrays of different sizes into one type that can be compared with what hex returns.
template <std::size_t N>
Bytes bytes_of(const std::array<std::uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

// How a host of the given order holds `bits` in memory, worked out by
// arithmetic so that it does not depend on the machine running the test.
template <std::size_t N>
std::array<std::uint8_t, N> memory_of(std::uint64_t bits, std::endian host) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    // For 0x1234 in two bytes, a little-endian host shifts by 0 first and holds 34 12; a
    // big-endian host shifts by 1 byte first and holds 12 34. N must not exceed 8, or the shift
    // would reach the width of the integer.
    const std::size_t shift = host == std::endian::little ? i : N - 1 - i;
    out[i] = static_cast<std::uint8_t>(bits >> (8 * shift));
  }
  return out;
}

TEST(ByteOrderReorder, EitherHostGivesTheSameWireBytes) {
  struct Case {
    std::uint64_t bits;
    const char* wire;
  };
  const Case twos[] = {{0x1234, "34 12"}, {0xFFFF, "FF FF"}, {0x8000, "00 80"}};
  const Case fours[] = {{0x3F800000, "00 00 80 3F"}, {0x12345678, "78 56 34 12"}};
  const Case eights[] = {{0x3FF0000000000000, "00 00 00 00 00 00 F0 3F"},
                         {0x0102030405060708, "08 07 06 05 04 03 02 01"}};
  // The host order is an argument, so both branches run on whichever machine builds the test.
  for (std::endian host : {std::endian::little, std::endian::big}) {
    for (const Case& c : twos) EXPECT_EQ(bytes_of(byte_order::reorder(memory_of<2>(c.bits, host), host)), hex(c.wire));
    for (const Case& c : fours) EXPECT_EQ(bytes_of(byte_order::reorder(memory_of<4>(c.bits, host), host)), hex(c.wire));
    for (const Case& c : eights) {
      EXPECT_EQ(bytes_of(byte_order::reorder(memory_of<8>(c.bits, host), host)), hex(c.wire));
      // Reading is the same reordering back into the host's memory form.
      std::array<std::uint8_t, 8> wire{};
      // The temporary from hex lives until the end of this statement, so its iterator stays valid
      // for the copy.
      std::copy_n(hex(c.wire).begin(), 8, wire.begin());
      EXPECT_EQ(byte_order::reorder(wire, host), memory_of<8>(c.bits, host));
    }
  }
}

TEST(ByteOrderWrite, NumbersGoOutLittleEndian) {
  struct Case {
    Bytes got;
    const char* wire;
  };
  // Asymmetric values such as 0x1234 expose swapped bytes, which FF FF cannot. Int16 -2 and UInt16
  // 0xFFFE must give the same bytes, and -0.0 differs from 0.0 only in the sign bit, which lands
  // in the last byte.
  const Case cases[] = {
      {bytes_of(GameServerScript::EndianGetBytesInt16(0x1234)), "34 12"},
      {bytes_of(GameServerScript::EndianGetBytesInt16(-1)), "FF FF"},
      {bytes_of(GameServerScript::EndianGetBytesInt16(-2)), "FE FF"},
      {bytes_of(GameServerScript::EndianGetBytesInt16(std::numeric_limits<std::int16_t>::min())), "00 80"},
      {bytes_of(GameServerScript::EndianGetBytesUInt16(0xFFFE)), "FE FF"},
      {bytes_of(GameServerScript::EndianGetBytesUInt16(108)), "6C 00"},
      {bytes_of(GameServerScript::EndianGetBytesFloat(1.0f)), "00 00 80 3F"},
      {bytes_of(GameServerScript::EndianGetBytesFloat(-2.5f)), "00 00 20 C0"},
      {bytes_of(GameServerScript::EndianGetBytesDouble(1.0)), "00 00 00 00 00 00 F0 3F"},
      {bytes_of(GameServerScript::EndianGetBytesDouble(-0.0)), "00 00 00 00 00 00 00 80"},
      {bytes_of(GameServerScript::EndianGetBytesDouble(0.1)), "9A 99 99 99 99 99 B9 3F"},
  };
  // The expected text goes through hex and back, so both sides have the same format and a failure
  // prints readable bytes.
  for (const Case& c : cases) EXPECT_EQ(test::hex_of(c.got), test::hex_of(hex(c.wire)));
}

TEST(ByteOrderRead, NumbersAreReadAtTheirStartIndex) {
  // Each value sits after one byte of noise and before another, so a read
  // that starts or ends in the wrong place shows.
  auto framed = [](const char* wire) { return test::cat({{0xEE}, hex(wire), {0xDD}}); };
  using G = GameServerScript;
  // Starting one byte early would give 0x34EE, and one byte late 0xDD12.
  EXPECT_EQ(G::EndianBitConverterInt16(framed("34 12"), 1), 0x1234);
  EXPECT_EQ(G::EndianBitConverterInt16(framed("FF FF"), 1), -1);
  EXPECT_EQ(G::EndianBitConverterInt16(framed("00 80"), 1), std::numeric_limits<std::int16_t>::min());
  EXPECT_EQ(G::EndianBitConverterUInt16(framed("FF FF"), 1), 0xFFFF);
  EXPECT_EQ(G::EndianBitConverterUInt32(framed("78 56 34 12"), 1), 0x12345678U);
  EXPECT_EQ(G::EndianBitConverterUInt32(framed("FF FF FF FF"), 1), 0xFFFFFFFFU);
  EXPECT_EQ(G::EndianBitConverterUInt64(framed("08 07 06 05 04 03 02 01"), 1), 0x0102030405060708ULL);
  EXPECT_EQ(G::EndianBitConverterFloat(framed("00 00 20 C0"), 1), -2.5f);
  // Exact comparison is right here: the bytes are the double nearest to 0.1, the same value as the
  // literal, and no arithmetic touches them.
  EXPECT_EQ(G::EndianBitConverterDouble(framed("9A 99 99 99 99 99 B9 3F"), 1), 0.1);
  // NaN is unequal even to itself, so an equality check could not pass.
  EXPECT_TRUE(std::isnan(G::EndianBitConverterDouble(framed("00 00 00 00 00 00 F8 7F"), 1)));
}

}  // namespace
}  // namespace poromina
