// What the page's text box did, as deletions at the end of the game's
// field and typing after them.

#include <gtest/gtest.h>

#include "platform/drivers/web/TypingEdit.h"

namespace poromina {
namespace {

using drivers::typing_edit;
using drivers::TypingEdit;

struct EditCase {
  const char* field;
  const char* box;
  TypingEdit expected;
};

class TypingEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(TypingEditTest, TakesTheFieldToTheBox) {
  const EditCase& c = GetParam();
  EXPECT_EQ(typing_edit(c.field, c.box), c.expected) << c.field << " -> " << c.box;
}

INSTANTIATE_TEST_SUITE_P(Edits, TypingEditTest,
                         ::testing::Values(EditCase{"", "", {0, ""}},                 // nothing changed
                                           EditCase{"", "a", {0, "a"}},               // first letter
                                           EditCase{"ab", "abc", {0, "c"}},           // typed at the end
                                           EditCase{"abc", "ab", {1, ""}},            // backspace
                                           EditCase{"abc", "", {3, ""}},              // all selected and cut
                                           EditCase{"abc", "aXc", {2, "Xc"}},         // typed in the middle
                                           EditCase{"ゴブ", "ゴブリン", {0, "リン"}},  // committed composition
                                           EditCase{"ゴブリン", "ゴブ", {2, ""}},      // characters, not bytes
                                           // あ and い share their first two bytes: the edit never
                                           // keeps half of a character.
                                           EditCase{"あ", "い", {1, "い"}},
                                           EditCase{"xあy", "xいy", {2, "いy"}},
                                           EditCase{"a😀", "a😁", {1, "😁"}}));

}  // namespace
}  // namespace poromina
