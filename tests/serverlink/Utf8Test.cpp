/*
 * Checks that sanitize_utf8 keeps valid text as it is, replaces broken sequences with U+FFFD and
 * refuses an output buffer that is too small. The table gives input and expected output as hex,
 * and the later tests look at the room needed, including the largest growth that
 * utf8_sanitized_capacity has to cover.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/Utf8.h"
#include "tests/serverlink/MessageBytes.h"

namespace poromina {
namespace {

using test::hex;

// Built from a byte range, so a 00 inside the text does not end it.
std::string text_of(const test::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct Utf8Case {
  const char* name;
  const char* input;     // hex
  const char* expected;  // hex, as Python's bytes.decode('utf-8', 'replace') gives it
};

// Each maximal subpart of an ill-formed sequence is one U+FFFD (EF BF BD).
const Utf8Case kCases[] = {
    {"empty", "", ""},
    {"ascii", "61 62 63", "61 62 63"},
    {"nul_kept", "61 00 62", "61 00 62"},
    {"two_byte", "C3 A9", "C3 A9"},
    {"three_byte", "E6 97 A5 E6 9C AC", "E6 97 A5 E6 9C AC"},
    {"four_byte", "F0 9F 98 80", "F0 9F 98 80"},
    {"max_scalar", "F4 8F BF BF", "F4 8F BF BF"},
    {"last_before_surrogates", "ED 9F BF", "ED 9F BF"},
    {"lone_continuation", "80", "EF BF BD"},
    {"ff_between_ascii", "61 FF 62", "61 EF BF BD 62"},
    {"overlong_two_byte", "C0 AF", "EF BF BD EF BF BD"},
    {"overlong_three_byte", "E0 80 AF", "EF BF BD EF BF BD EF BF BD"},
    {"overlong_four_byte", "F0 80 80 AF", "EF BF BD EF BF BD EF BF BD EF BF BD"},
    {"surrogate", "ED A0 80", "EF BF BD EF BF BD EF BF BD"},
    {"above_max_scalar", "F4 90 80 80", "EF BF BD EF BF BD EF BF BD EF BF BD"},
    {"f5_lead", "F5 80", "EF BF BD EF BF BD"},
    {"three_byte_cut_at_end", "E6 97", "EF BF BD"},
    {"four_byte_cut_by_ascii", "F0 9F 98 41", "EF BF BD 41"},
    {"cut_by_new_lead", "E6 E6 97 A5", "EF BF BD E6 97 A5"},
    {"mixed_subparts", "61 F1 80 80 E1 80 C2 62 80 63 80 BF 64",
     "61 EF BF BD EF BF BD EF BF BD 62 EF BF BD 63 EF BF BD EF BF BD 64"},
};

class Utf8Sanitize : public ::testing::TestWithParam<Utf8Case> {};

// In mixed_subparts, F1 80 80, E1 80 and C2 are each the start of a sequence that breaks off, so
// each becomes one U+FFFD. ED A0 80 becomes three, because A0 cannot follow ED and no byte there
// joins another.
TEST_P(Utf8Sanitize, ReplacesEachMaximalSubpart) {
  const std::string input = text_of(hex(GetParam().input));
  std::string out(utf8_sanitized_capacity(input.size()), '\0');
  const auto result = sanitize_utf8(input, out);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(test::hex_of(test::raw(*result)), test::hex_of(hex(GetParam().expected)));
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Sanitize, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Utf8Case>& p) { return std::string(p.param.name); });

// `needed` is the output size, not the input size: 61 FF takes 1 + 3 = 4 bytes, and ED A0 80 takes
// 3 x 3 = 9.
TEST(Utf8SanitizeRoom, FitsExactlyAndRefusesOneByteLess) {
  struct Case {
    const char* input;
    std::size_t needed;
  };
  const Case cases[] = {{"61 62 63", 3}, {"61 FF", 4}, {"F0 9F 98 80", 4}, {"ED A0 80", 9}};
  for (const Case& c : cases) {
    const std::string input = text_of(hex(c.input));
    std::string out(c.needed, '\0');
    EXPECT_TRUE(sanitize_utf8(input, out).has_value()) << c.input;
    EXPECT_FALSE(sanitize_utf8(input, std::span<char>(out).first(c.needed - 1)).has_value()) << c.input;
  }
}

TEST(Utf8SanitizeRoom, WorstCaseFitsTheStatedCapacity) {
  // A lone continuation byte grows the most, from 1 byte to 3. The 100 bytes become 300, and the
  // capacity must equal that exactly, with no spare room.
  const std::string input(100, '\x80');
  std::string out(utf8_sanitized_capacity(input.size()), '\0');
  const auto result = sanitize_utf8(input, out);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->size(), out.size());
}

}  // namespace
}  // namespace poromina
