/*
 * Checks number types that keep their value masked in memory: what is read back must equal what
 * was written, while the stored bits differ from the plain ones. Two templates hold the checks,
 * and the tests run them over the masked types with chosen values. Stored bits are compared with
 * the plain value, with the bits before a write, and between two instances.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "common/Masked.h"

namespace poromina {
namespace {

template <class T>
std::uint64_t plain_bits(T v) {
  // Types narrower than 64 bits fill just part of this, so the remaining bytes must start at zero
  // for the comparison to mean anything.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof(T));
  return bits;
}

template <class M, class T>
void expect_masked_round_trip(T value) {
  M m(value);
  EXPECT_EQ(static_cast<T>(m), value);
  EXPECT_NE(m.masked_bits(), plain_bits(value)) << "the plain value must not sit in memory";
  const std::uint64_t before = m.masked_bits();
  // The same value is written again, so a change in the stored bits cannot come from the value
  // itself.
  m = value;
  EXPECT_EQ(m.get(), value);
  EXPECT_NE(m.masked_bits(), before) << "a write moves to a new key";
  M copy = m;
  EXPECT_EQ(copy.get(), value);
}

TEST(Masked, ReadsBackWhatWasWrittenForEveryType) {
  expect_masked_round_trip<MaskedInt>(std::numeric_limits<std::int32_t>::min());
  expect_masked_round_trip<MaskedInt>(1300);
  expect_masked_round_trip<MaskedShort>(static_cast<std::int16_t>(-1));
  expect_masked_round_trip<MaskedUInt>(std::numeric_limits<std::uint32_t>::max());
  expect_masked_round_trip<MaskedFloat>(0.02f);
  expect_masked_round_trip<MaskedBool>(true);
  expect_masked_round_trip<MaskedBool>(false);
}

TEST(Masked, IncrementsLikeThePlainType) {
  // 32767 plus one must read back as -32768.
  MaskedShort s(std::numeric_limits<std::int16_t>::max());
  ++s;
  EXPECT_EQ(s.get(), std::numeric_limits<std::int16_t>::min()) << "wraps like a 16-bit value";
  MaskedUInt u(0);
  --u;
  EXPECT_EQ(u.get(), std::numeric_limits<std::uint32_t>::max());
}

// A scanner that knows the values a field took must not be able to work out
// its key: two instances that went through the same values stay apart.
template <class M, class T>
void expect_same_history_masked_apart(T first, T second) {
  M a(first);
  M b(second);
  for (T value : {first, second, first}) {
    a = value;
    b = value;
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.masked_bits(), b.masked_bits());
  }
}

TEST(MaskedKey, EveryInstanceKeepsItsOwnKeyAcrossWrites) {
  expect_same_history_masked_apart<MaskedInt, std::int32_t>(1300, 1301);
  expect_same_history_masked_apart<MaskedShort, std::int16_t>(0, 7);
  expect_same_history_masked_apart<MaskedUInt, std::uint32_t>(5, 6);
  expect_same_history_masked_apart<MaskedFloat, float>(25.0f, 0.1f);
  expect_same_history_masked_apart<MaskedBool, bool>(false, true);
}

}  // namespace
}  // namespace poromina
