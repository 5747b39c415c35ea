// The headless driver's script reader: what each command reads as, and the
// message that names the file and line of a line it cannot read.

#include "app/Script.h"

#include <gtest/gtest.h>

#include <string>

namespace poromina::app {
namespace {

using K = ScriptLine::Kind;

// One script line and all that it must read as. Fields that the command does not use are expected
// to be zero or empty, so a value that strays into the wrong field fails too.
struct GoodLine {
  const char* text;
  K kind;
  const char* target;
  // The text after the target with its inner spaces kept, such as the two in "Taro  Yamada".
  const char* typed;
  double x, y, seconds;
  int index;
};

TEST(Script, ReadsEveryCommand) {
  const GoodLine cases[] = {
      {"wait 1.5", K::Wait, "", "", 0, 0, 1.5, 0},
      {"tap 10 20.5", K::Tap, "", "", 10, 20.5, 0, 0},
      {"tap-world -1 2", K::TapWorld, "", "", -1, 2, 0, 0},
      {"tap-object Goblin", K::TapObject, "Goblin", "", 0, 0, 0, 0},
      {"click Canvas/button1", K::Click, "Canvas/button1", "", 0, 0, 0, 0},
      {"type inputfield1 Taro  Yamada", K::Type, "inputfield1", "Taro  Yamada", 0, 0, 0, 0},
      {"type inputfield1", K::Type, "inputfield1", "", 0, 0, 0, 0},
      {"select dropdown2 12", K::Select, "dropdown2", "", 0, 0, 0, 12},
      {"wait-scene gamescene 30", K::WaitScene, "gamescene", "", 0, 0, 30, 0},
      {"pause", K::Pause, "", "", 0, 0, 0, 0},
      {"resume", K::Resume, "", "", 0, 0, 0, 0},
      {"  quit   # the end", K::Quit, "", "", 0, 0, 0, 0},
  };
  for (const GoodLine& c : cases) {
    std::string error;
    const auto lines = parse_script(c.text, "s", &error);
    // Stops the test here, as the lines are dereferenced next.
    ASSERT_TRUE(lines) << c.text << ": " << error;
    ASSERT_EQ(lines->size(), 1u) << c.text;
    const ScriptLine& l = lines->front();
    EXPECT_EQ(l.kind, c.kind) << c.text;
    EXPECT_EQ(l.target, c.target) << c.text;
    EXPECT_EQ(l.text, c.typed) << c.text;
    EXPECT_DOUBLE_EQ(l.x, c.x) << c.text;
    EXPECT_DOUBLE_EQ(l.y, c.y) << c.text;
    EXPECT_DOUBLE_EQ(l.seconds, c.seconds) << c.text;
    EXPECT_EQ(l.index, c.index) << c.text;
  }
}

TEST(Script, KeepsLineNumbersPastCommentsAndBlankLines) {
  std::string error;
  const auto lines = parse_script("# set-up\n\nwait 1\r\n   \nclick b # go\n", "s", &error);
  ASSERT_TRUE(lines) << error;
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0].line_number, 3);
  EXPECT_EQ((*lines)[1].line_number, 5);
  // The source is kept without the trailing comment and the space before it.
  EXPECT_EQ((*lines)[1].source, "click b");
}

TEST(Script, ABadLineNamesFileLineAndReason) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"jump 1", "run.txt:2: jump 1: unknown command \"jump\""},
      {"wait", "run.txt:2: wait: expected: wait SECONDS"},
      {"wait -1", "run.txt:2: wait -1: wait needs a number of seconds"},
      {"wait 1s", "run.txt:2: wait 1s: wait needs a number of seconds"},
      {"wait nan", "run.txt:2: wait nan: wait needs a number of seconds"},
      {"wait inf", "run.txt:2: wait inf: wait needs a number of seconds"},
      {"wait-scene gamescene nan", "run.txt:2: wait-scene gamescene nan: wait-scene needs a number of seconds"},
      {"tap 1", "run.txt:2: tap 1: expected: tap X Y"},
      {"tap x 1", "run.txt:2: tap x 1: tap needs two numbers"},
      {"tap 1 nan", "run.txt:2: tap 1 nan: tap needs two numbers"},
      {"click", "run.txt:2: click: expected: click NAME_OR_PATH"},
      {"click a b", "run.txt:2: click a b: expected: click NAME_OR_PATH"},
      {"type", "run.txt:2: type: expected: type NAME_OR_PATH TEXT"},
      {"select dropdown2 -1", "run.txt:2: select dropdown2 -1: select needs an option index"},
      {"select dropdown2 2.5", "run.txt:2: select dropdown2 2.5: select needs an option index"},
      {"wait-scene gamescene", "run.txt:2: wait-scene gamescene: expected: wait-scene NAME SECONDS"},
      {"quit now", "run.txt:2: quit now: expected: quit"},
  };
  for (const auto& c : cases) {
    std::string error;
    // One bad line refuses the whole script, even with good lines around it.
    EXPECT_FALSE(parse_script(std::string("wait 1\n") + c.text + "\nquit\n", "run.txt", &error)) << c.text;
    // The message is compared whole: file, line number, the line as written, then the reason.
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace poromina::app
