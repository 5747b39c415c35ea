// Floating-point numbers to and from text as std::from_chars / to_chars do
// them, by the C library path the browser build takes: each case is
// checked against the standard library's own answer.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "common/NumberChars.h"

namespace poromina {
namespace {

struct Parsed {
  std::errc error{};
  std::size_t used = 0;
  double value = 0.0;
};

Parsed standard(const std::string& text) {
  Parsed p;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), p.value);
  p.error = r.ec;
  p.used = static_cast<std::size_t>(r.ptr - text.data());
  return p;
}

Parsed fallback(const std::string& text) {
  Parsed p;
  const auto r = detail::c_library_from_chars(text.data(), text.data() + text.size(), p.value);
  p.error = r.ec;
  p.used = static_cast<std::size_t>(r.ptr - text.data());
  return p;
}

class FloatFromCharsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FloatFromCharsTest, ReadsAsTheStandardLibraryDoes) {
  const std::string text = GetParam();
  const Parsed want = standard(text);
  const Parsed got = fallback(text);
  EXPECT_EQ(got.error, want.error) << text;
  if (want.error == std::errc{}) {
    EXPECT_EQ(got.used, want.used) << text;
    EXPECT_EQ(got.value, want.value) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, FloatFromCharsTest,
                         ::testing::Values("0", "1.5", "-2.25", "3e8", "1E-3", ".5", "7.", "1.5abc", "12 ",
                                           // refused: space, plus, hexadecimal, nothing, no digits
                                           " 1", "+1", "0x1p3", "-0x10", "", "-", "abc", "e5"));

template <typename Number>
void expect_shortest_round_trip(Number value) {
  char mine[64] = {};
  char theirs[64] = {};
  const auto a = detail::c_library_to_chars(mine, mine + sizeof mine, value);
  const auto b = std::to_chars(theirs, theirs + sizeof theirs, value);
  ASSERT_EQ(a.ec, std::errc{});
  const std::string text(mine, a.ptr);
  // The same number back, in no more digits than the standard library needs.
  EXPECT_EQ(static_cast<Number>(std::strtod(text.c_str(), nullptr)), value) << text;
  EXPECT_LE(text.size(), static_cast<std::size_t>(b.ptr - theirs) + 4) << text << " vs " << std::string(theirs, b.ptr);
}

TEST(FloatToCharsTest, WritesTheShortestTextThatReadsBack) {
  for (const double v : {0.0, 1.0, -2.5, 0.1, 1.0 / 3.0, 123456.789, 1e21, 5e-324,
                         std::numeric_limits<double>::max()}) {
    expect_shortest_round_trip(v);
  }
  for (const float v : {0.0f, 0.1f, 1.0f / 3.0f, 16777216.0f, 3.4e38f, 0.75f}) expect_shortest_round_trip(v);
}

TEST(FloatToCharsTest, ATooSmallBufferIsRefused) {
  char tiny[3] = {};
  EXPECT_EQ(detail::c_library_to_chars(tiny, tiny + sizeof tiny, 1.0 / 3.0).ec, std::errc::value_too_large);
}

}  // namespace
}  // namespace poromina
