/*
 * Checks the reading of legacy entries step by step: Base64 text to ciphertext, AES decryption
 * with the key file's pass phrase and salt, bytes to text by byte order mark, and text to integer.
 * The parameterised cases run the whole chain through ZDatabase on an in-memory store, while
 * others call single steps directly. Two outcomes are kept apart: an absent entry, or text that is
 * no number, gives the default silently, while an entry that cannot be decoded gives the default
 * and an error text.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <climits>

#include "platform/prefs/MemoryPrefsStore.h"
#include "session/Base64.h"
#include "session/LegacyKeyFile.h"
#include "session/ZConversionExtensions.h"
#include "session/ZCryptoExtensions.h"
#include "session/ZDatabase.h"
#include "tests/session/LegacyVectors.h"

namespace poromina {
namespace {

using testing::legacy_vector;
using testing::test_legacy_key;

constexpr int kDefault = -7;  // a default no vector decrypts to

struct ReadCase {
  const char* vector;
  int as_int;
  std::string as_string;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.vector; }

class LegacyRead : public ::testing::TestWithParam<ReadCase> {};

// One entry is read twice, as a number and as text. The number reader ignores spaces at the ends
// and the text reader keeps them, so the spaced vector gives 250 and " 250 ".
TEST_P(LegacyRead, DecryptsWhatTheOpensslCommandLineEncrypted) {
  const ReadCase& c = GetParam();
  platform::MemoryPrefsStore plain;
  plain.set_string("gauge", legacy_vector(c.vector));
  const LegacyKey key = test_legacy_key();
  std::string error;
  EXPECT_EQ(ZDatabase::ReadEncInt(plain, key, "gauge", kDefault, &error), c.as_int);
  EXPECT_EQ(ZDatabase::ReadEncString(plain, key, "gauge", &error), c.as_string);
  // Stays empty even where the number falls back to the default: "250a" was decrypted correctly
  // and is just not a number.
  EXPECT_EQ(error, "");
}

// 4294967296 is 2 to the power 32 and does not fit an int, so the default comes back rather than a
// wrapped 0. A broken UTF-8 sequence becomes EF BF BD, the replacement character; that literal is
// split because the "c" and "d" after it would be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Vectors, LegacyRead,
    ::testing::Values(ReadCase{"lap_3", 3, "3"}, ReadCase{"gauge_250", 250, "250"},
                      ReadCase{"gauge_250_spaced", 250, " 250 "}, ReadCase{"gauge_250_letter", kDefault, "250a"},
                      ReadCase{"gauge_beyond_32_bits", kDefault, "4294967296"},
                      ReadCase{"gauge_negative_min", INT_MIN, "-2147483648"},
                      ReadCase{"guid", kDefault, "6f1c2a7e-5b3d-4c8e-9a01-23456789abcd"},
                      ReadCase{"guid_with_bom", kDefault, "6f1c2a7e-5b3d-4c8e-9a01-23456789abcd"},
                      ReadCase{"empty_plaintext", kDefault, ""},
                      ReadCase{"invalid_utf8", kDefault, "ab\xEF\xBF\xBD" "cd"},
                      // 700 bytes: more than one 512-byte read of the decrypted stream.
                      ReadCase{"long_text", 7, std::string(699, '0') + "7"}),
    [](const auto& param_info) { return std::string(param_info.param.vector); });

struct UndecodableCase {
  const char* name;
  std::string stored;
  std::string error;
};

void PrintTo(const UndecodableCase& c, std::ostream* os) { *os << c.name; }

class LegacyUndecodable : public ::testing::TestWithParam<UndecodableCase> {};

TEST_P(LegacyUndecodable, ReadsAsAbsentWithAnError) {
  const UndecodableCase& c = GetParam();
  platform::MemoryPrefsStore plain;
  plain.set_string("guid", c.stored);
  const LegacyKey key = test_legacy_key();
  std::string error;
  EXPECT_EQ(ZDatabase::ReadEncBytes(plain, key, "guid", &error), std::nullopt);
  EXPECT_EQ(error, c.error);
  // Cleared between the reads so that each one has to set the text itself.
  error.clear();
  EXPECT_EQ(ZDatabase::ReadEncString(plain, key, "guid", &error), "");
  EXPECT_EQ(error, c.error);
  error.clear();
  EXPECT_EQ(ZDatabase::ReadEncInt(plain, key, "guid", kDefault, &error), kDefault);
  EXPECT_EQ(error, c.error);
}

// The cut-short text has 23 characters, which is no multiple of 4. The one with inner padding
// still has 24, so a length check alone would let it pass. The wrong key shows only after
// decryption, in the padding at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyUndecodable,
    ::testing::Values(UndecodableCase{"garbage_base64", "**not base64**", "not Base64"},
                      UndecodableCase{"base64_cut_short", "9muuDnifXnh0vm0F9mI/Bw=", "not Base64"},
                      UndecodableCase{"padding_inside", "9muu=nifXnh0vm0F9mI/Bw==", "not Base64"},
                      // 15 bytes: not a whole number of AES blocks.
                      UndecodableCase{"ciphertext_wrong_length", "AAAAAAAAAAAAAAAAAAAA", "ciphertext of a wrong length"},
                      UndecodableCase{"wrong_key", legacy_vector("gauge_250_other_key"), "bad padding"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LegacyReader, AbsentAndEmptyEntriesGiveNothingWithoutAnError) {
  const LegacyKey key = test_legacy_key();
  platform::MemoryPrefsStore plain;
  std::string error;
  EXPECT_EQ(ZDatabase::ReadEncInt(plain, key, "lap", 0, &error), 0);
  EXPECT_EQ(ZDatabase::ReadEncInt(plain, key, "gauge", 0, &error), 0);
  EXPECT_EQ(ZDatabase::ReadEncString(plain, key, "guid", &error), "");
  EXPECT_EQ(ZDatabase::ReadEncBytes(plain, key, "guid", &error), std::nullopt);
  plain.set_string("guid", "");
  EXPECT_EQ(ZDatabase::ReadEncBytes(plain, key, "guid", &error), std::nullopt);
  EXPECT_EQ(ZDatabase::ReadEncString(plain, key, "guid", &error), "");
  EXPECT_EQ(ZDatabase::ReadEncInt(plain, key, "guid", kDefault, &error), kDefault);
  EXPECT_EQ(error, "");
}

TEST(LegacyReader, Base64SkipsLineBreaksAndSpaces) {
  std::string error;
  const auto spaced = decode_base64(" 9muuDnifXnh0\r\nvm0F9mI/Bw==\n", &error);
  const auto plain = decode_base64("9muuDnifXnh0vm0F9mI/Bw==", &error);
  ASSERT_TRUE(spaced.has_value()) << error;
  EXPECT_EQ(spaced, plain);
  EXPECT_EQ(spaced->size(), 16u);
  EXPECT_EQ(decode_base64("QQ==", &error), (Bytes{'A'}));
  EXPECT_EQ(decode_base64("QUI=", &error), (Bytes{'A', 'B'}));
}

TEST(LegacyReader, ToIntTakesSigned32BitDecimalsOnly) {
  struct Case {
    std::optional<std::string_view> text;
    int expected;
  };
  // White space is dropped at the ends but not inside, and one sign may lead. Both limits are
  // accepted and the next number beyond each gives the default: 2147483647 passes, 2147483648 does
  // not.
  const Case cases[] = {
      {std::nullopt, kDefault}, {"", kDefault},         {"0", 0},
      {" 250 ", 250},           {"\t\r\n42\n", 42},      {"+17", 17},
      {"-17", -17},             {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
      {"2147483648", kDefault}, {"-2147483649", kDefault}, {"99999999999999999999999", kDefault},
      {"250a", kDefault},       {"2 50", kDefault},      {"+-1", kDefault},
      {"--1", kDefault},        {"+", kDefault},         {" ", kDefault},
      {"0x10", kDefault},       {"1e3", kDefault},       {"\xEF\xBC\x91", kDefault},  // a full-width digit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZConversionExtensions::ToInt(c.text, kDefault), c.expected) << (c.text ? *c.text : "(none)");
  }
}

TEST(LegacyReader, BytesToStringFollowsTheByteOrderMark) {
  struct Case {
    const char* name;
    std::optional<Bytes> bytes;
    std::string text;
  };
  // The UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16 one, FF FE, so the longer
  // mark has to be tried first. D83D DE00 is a surrogate pair: 0x10000 + 0x3D * 0x400 + 0x200 =
  // 0x1F600, which the utf32le case spells directly. 0x110000 lies one past the last code point
  // and becomes the replacement character, as do a lone surrogate and a left-over byte.
  const Case cases[] = {
      {"none", std::nullopt, ""},
      {"empty", Bytes{}, ""},
      {"utf8", Bytes{'g', 0xC3, 0xA9}, "g\xC3\xA9"},
      {"utf8_bom", Bytes{0xEF, 0xBB, 0xBF, 'h', 'i'}, "hi"},
      {"only_a_bom", Bytes{0xEF, 0xBB, 0xBF}, ""},
      {"malformed_utf8", Bytes{'a', 0xC3, 'b', 0xFF}, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"utf16le", Bytes{0xFF, 0xFE, 'h', 0, 0xE9, 0}, "h\xC3\xA9"},
      {"utf16be", Bytes{0xFE, 0xFF, 0, 'h', 0xD8, 0x3D, 0xDE, 0x00}, "h\xF0\x9F\x98\x80"},
      {"utf16_lone_surrogate", Bytes{0xFF, 0xFE, 0x00, 0xD8, 'x', 0}, "\xEF\xBF\xBDx"},
      {"utf16_odd_length", Bytes{0xFF, 0xFE, 'h', 0, 'i'}, "h\xEF\xBF\xBD"},
      {"utf32le", Bytes{0xFF, 0xFE, 0, 0, 0x00, 0xF6, 0x01, 0x00}, "\xF0\x9F\x98\x80"},
      {"utf32be", Bytes{0, 0, 0xFE, 0xFF, 0, 0, 0, 'z', 0, 0x11, 0, 0}, "z\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZCryptoExtensions::BytesToString(c.bytes), c.text) << c.name;
  }
}

TEST(LegacyReader, DecryptionNeedsTheKeyItWasMadeWith) {
  std::string error;
  const auto ciphertext = decode_base64(legacy_vector("gauge_250"), &error);
  const LegacyKey key = test_legacy_key();
  const auto plaintext = ZCryptoExtensions::DecryptWithAES(ciphertext, key, &error);
  EXPECT_EQ(plaintext, (Bytes{'2', '5', '0'}));
  EXPECT_EQ(error, "");
  LegacyKey other_salt = key;
  // Flips one bit in the last salt byte, so a derivation that used only the front of the salt
  // would be noticed.
  other_salt.salt[1023] ^= 1;
  const auto garbled = ZCryptoExtensions::DecryptWithAES(ciphertext, other_salt, &error);
  // Only a difference is asked for: a wrong key mostly fails the padding check, but padding that
  // fits by chance can also yield other bytes.
  EXPECT_NE(garbled, plaintext);
  EXPECT_EQ(ZCryptoExtensions::DecryptWithAES(Bytes{}, key, &error), std::nullopt);
  EXPECT_EQ(ZCryptoExtensions::DecryptWithAES(std::nullopt, key, &error), std::nullopt);
}

TEST(LegacyKeyFile, AcceptsOnlyAPassPhraseLineAndASaltLine) {
  const std::string phrase(100, 'k');
  const std::string salt(2048, 'a');
  struct Case {
    const char* name;
    std::string text;
    std::string why;  // empty: accepted
  };
  // The last line break is optional, and CRLF counts as a line break. short_salt drops two digits
  // and still holds whole bytes, 1023 of them, so the exact length is what refuses it. The phrase
  // with a space keeps its 100 characters and fails on the space.
  const Case cases[] = {
      {"good", phrase + "\n" + salt + "\n", ""},
      {"no_last_line_break", phrase + "\n" + salt, ""},
      {"crlf", phrase + "\r\n" + salt + "\r\n", ""},
      {"short_phrase", phrase.substr(1) + "\n" + salt + "\n", "line 1: expected a pass phrase of 100 printable ASCII characters"},
      {"space_in_phrase", std::string(" ") + phrase.substr(1) + "\n" + salt + "\n", "line 1: expected a pass phrase of 100 printable ASCII characters"},
      {"upper_case_salt", phrase + "\n" + std::string(2048, 'A') + "\n", "line 2: expected 2048 lower-case hexadecimal digits"},
      {"short_salt", phrase + "\n" + salt.substr(2) + "\n", "line 2: expected 2048 lower-case hexadecimal digits"},
      {"no_salt", phrase + "\n", "line 2: expected 2048 lower-case hexadecimal digits"},
      {"empty", "", "line 1: expected a pass phrase of 100 printable ASCII characters"},
      {"third_line", phrase + "\n" + salt + "\nmore\n", "line 3: expected the end of the file"},
  };
  for (const Case& c : cases) {
    std::string why;
    const std::optional<LegacyKey> key = parse_legacy_key(c.text, &why);
    // An empty reason stands for success in both directions: a key must come without a message,
    // and a refusal must come with one.
    EXPECT_EQ(key.has_value(), c.why.empty()) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
    if (key) {
      EXPECT_EQ(key->pass_phrase, phrase);
      EXPECT_EQ(key->salt, Bytes(1024, 0xAA));
    }
  }
  std::string why;
  EXPECT_FALSE(read_legacy_key_file(testing::legacy_data("no-such.key"), &why));
  EXPECT_EQ(why, testing::legacy_data("no-such.key") + ": cannot be read");
}

TEST(LegacyKeyFile, TheShippedKeyFileIsWellFormed) {
  std::string why;
  // Checks the format only; whether this key opens real entries is not tested here. The path
  // climbs three folders from the test data.
  EXPECT_TRUE(read_legacy_key_file(std::string(SESSION_TEST_DATA) + "/../../../data/legacy-prefs.key", &why)) << why;
}

}  // namespace
}  // namespace poromina
