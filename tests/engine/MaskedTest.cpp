#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "common/Masked.h"

namespace poromina {
namespace {

template <class T>
std::uint64_t plain_bits(T v) {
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
  MaskedShort s(std::numeric_limits<std::int16_t>::max());
  ++s;
  EXPECT_EQ(s.get(), std::numeric_limits<std::int16_t>::min()) << "wraps like a 16-bit value";
  MaskedUInt u(0);
  --u;
  EXPECT_EQ(u.get(), std::numeric_limits<std::uint32_t>::max());
}

}  // namespace
}  // namespace poromina
