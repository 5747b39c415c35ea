/*
 * Pins down what counts as valid UTF-8, a valid guid, an acceptable nickname and a refused
 * character, then checks that cleaning repairs a bad nickname under those same rules. The checks
 * feed literal bytes to free functions and share no state. What clean_nickname returns goes back
 * into nickname_problem and has_control_characters, so a rule made stricter without the cleaner
 * following it fails here.
 */
#include "server/TextRules.h"

#include "server/NicknameCleaning.h"

#include <gtest/gtest.h>

namespace poromina::server {
namespace {

TEST(TextRules, Utf8) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  // Several refused forms decode to a number that is still not allowed: C0 AF gives 0x2F, which
  // fits in one byte, ED A0 80 gives U+D800, and F4 90 80 80 gives U+110000, one above the
  // accepted F4 8F BF BF.
  const Case cases[] = {
      {"empty", "", true},
      {"ascii", "abc", true},
      {"two, three and four byte forms", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"lone continuation", "\x80", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three byte", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"cut short at the end", "ab\xE3\x81", false},
      {"bad continuation", "\xE3\x41\x82", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.name;
}

TEST(TextRules, Guid) {
  struct Case {
    const char* guid;
    bool valid;
  };
  // The accepted shape is 8-4-4-4-12 lower-case hex digits, 36 characters with the dashes. The
  // moved-dash and plus-sign rows keep that length, so a check of length alone would let them
  // through.
  const Case cases[] = {
      {"0123abcd-ef01-4567-89ab-cdef01234567", true},
      {"0123ABCD-ef01-4567-89ab-cdef01234567", false},  // upper case
      {"0123abcd-ef01-4567-89ab-cdef0123456", false},   // 35 characters
      {"0123abcd-ef01-4567-89ab-cdef012345678", false},  // 37 characters
      {"0123abcdef-01-4567-89ab-cdef01234567", false},  // dash moved
      {"0123abcd-ef01-4567-89ab+cdef01234567", false},
      {"0123abcg-ef01-4567-89ab-cdef01234567", false},  // not hex
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_guid(c.guid), c.valid) << c.guid;
}

TEST(TextRules, Nickname) {
  // A true result means the nickname is refused, so an empty name is acceptable, and so is one of
  // exactly the limit.
  EXPECT_FALSE(nickname_problem("", 32));
  EXPECT_FALSE(nickname_problem(std::string(32, 'a'), 32));
  EXPECT_TRUE(nickname_problem(std::string(33, 'a'), 32));
  EXPECT_TRUE(nickname_problem("\xFF", 32));
  EXPECT_TRUE(nickname_problem("a\nb", 32));
  // The limit counts bytes: ten three-byte characters are 30 bytes.
  std::string wide;
  for (int i = 0; i < 11; ++i) wide += "\xE3\x81\x82";
  EXPECT_FALSE(nickname_problem(wide.substr(0, 30), 32));
  EXPECT_TRUE(nickname_problem(wide, 32));
}

// A refused nickname is replaced character by character and cut to the
// limit, so the cleaned name always passes the rules it broke.
TEST(NicknameCleaning, ReplacesWhatTheRulesRefuse) {
  const std::string fffd = "\xEF\xBF\xBD";
  std::string wide;
  for (int i = 0; i < 11; ++i) wide += "\xE3\x81\x82";
  // The replacement takes three bytes, so 30 letters and one replacement make 33, over the limit
  // of 32: the last row loses both tabs instead of ending in part of a character.
  const struct {
    const char* name;
    std::string nickname;
    std::string kept;
    bool problem;
  } cases[] = {
      {"acceptable name kept", "Taro", "Taro", false},
      {"empty kept", "", "", false},
      {"tab", "Ta\tro", "Ta" + fffd + "ro", true},
      {"delete", "\x7F", fffd, true},
      {"each ill-formed byte", "a\xFF\xFE" "b", "a" + fffd + fffd + "b", true},
      {"cut short sequence", "ab\xE3\x81", "ab" + fffd + fffd, true},
      {"too long, cut between characters", wide, wide.substr(0, 30), true},
      {"replacement pushes past the limit", std::string(30, 'n') + "\t\t", std::string(30, 'n'), true},
  };
  for (const auto& c : cases) {
    const CleanedNickname cleaned = clean_nickname(c.nickname, 32);
    EXPECT_EQ(cleaned.name, c.kept) << c.name;
    EXPECT_EQ(!cleaned.problem.empty(), c.problem) << c.name;
    EXPECT_FALSE(nickname_problem(cleaned.name, 32)) << c.name;
  }
}

// What may not reach another player's screen or the log, and what may.
TEST(TextRules, RefusedCharacters) {
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  // The zero-width joiner (E2 80 8D) depends on its neighbours: it passes between two emoji and is
  // refused between letters. Some literals are split in two because a hex escape takes every hex
  // digit after it, so "\x85b" would be one escape.
  const Case cases[] = {
      {"plain", "Taro", false},
      {"kana and an emoji", "\xE3\x81\x82\xF0\x9F\x98\x80", false},
      {"an emoji joined by the zero-width joiner", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", false},
      {"tab", "a\tb", true},
      {"delete", "a\x7F", true},
      {"C1 next line U+0085", "a\xC2\x85" "b", true},
      {"C1 CSI U+009B", "\xC2\x9B" "31m", true},
      {"no-break space U+00A0 is a character", "a\xC2\xA0" "b", false},
      {"right-to-left override U+202E", "a\xE2\x80\xAE" "b", true},
      {"left-to-right embedding U+202A", "\xE2\x80\xAA", true},
      {"isolate U+2066", "\xE2\x81\xA6", true},
      {"pop isolate U+2069", "\xE2\x81\xA9", true},
      {"right-to-left mark U+200F", "\xE2\x80\x8F", true},
      {"zero-width space U+200B", "Ta\xE2\x80\x8Bro", true},
      {"zero-width joiner between letters", "Ta\xE2\x80\x8Dro", true},
      {"word joiner U+2060", "\xE2\x81\xA0", true},
      {"line separator U+2028", "a\xE2\x80\xA8" "b", true},
      {"paragraph separator U+2029", "\xE2\x80\xA9", true},
      {"byte order mark", "\xEF\xBB\xBFTaro", true},
      {"a stray byte 0x85 is ill-formed, not a control", "a\x85", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has_control_characters(c.text), c.refused) << c.name;
    // A nickname that holds one is cleaned to one that passes.
    const CleanedNickname cleaned = clean_nickname(c.text, 32);
    EXPECT_FALSE(has_control_characters(cleaned.name)) << c.name;
    // Rows that are not refused skip this check. The stray 0x85 is among them, as it breaks the
    // UTF-8 rule rather than this one.
    if (c.refused) {
      EXPECT_NE(cleaned.name.find("\xEF\xBF\xBD"), std::string::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace poromina::server
