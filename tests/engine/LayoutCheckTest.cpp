// The layout check on small hand-made frames: each rule finds its fault and
// lets the right frame through.

#include <gtest/gtest.h>

#include "platform/engine/ui/LayoutCheck.h"

namespace poromina::engine {
namespace {

// Builds an opaque black text item. The position is the middle of the rectangle, so {100, 100}
// with size {100, 30} spans x from 50 to 150 and y from 85 to 115.
DrawItem text(std::string path, std::string content, Vec2 at, Vec2 size, int font = 20) {
  DrawItem t;
  t.kind = DrawItem::Kind::Text;
  t.path = std::move(path);
  t.content = std::move(content);
  t.screen_position = at;
  t.color = {0.0f, 0.0f, 0.0f, 1.0f};
  t.shape.size = size;
  t.shape.font_size = font;
  return t;
}

DrawItem image(std::string path, std::string sprite, Vec2 at, Vec2 size, bool control = false) {
  DrawItem i;
  i.kind = DrawItem::Kind::Image;
  i.path = std::move(path);
  i.content = std::move(sprite);
  i.screen_position = at;
  i.color = {1.0f, 1.0f, 1.0f, 1.0f};
  i.shape.size = size;
  i.shape.control = control;
  return i;
}

// Sets a 400 by 400 window over whatever the caller's rules hold and keeps the other rules. An
// empty result means that the frame passed.
std::vector<std::string> check(std::vector<DrawItem> items, LayoutRules rules = {}) {
  rules.window = {400, 400};
  DrawList frame;
  frame.items = std::move(items);
  return check_layout(frame, estimated_text_metrics(), rules);
}

bool has(const std::vector<std::string>& faults, const std::string& start) {
  for (const auto& f : faults) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test and the rest of a fault's wording is left open.
    if (f.rfind(start, 0) == 0) return true;
  }
  return false;
}

TEST(LayoutCheck, TextsKeepInsideTheirRectanglesAndApart) {
  EXPECT_TRUE(check({text("A", "OK", {100, 100}, {100, 30})}).empty());
  // Shrinking to two thirds fits what is a little too wide; a wrapped text too high leaves its rectangle.
  EXPECT_TRUE(check({text("A", "ABCDEFGHIJ", {100, 100}, {100, 30})}).empty());
  // Twice the letters in the same rectangle, which shrinking can no longer make fit.
  EXPECT_TRUE(has(check({text("A", "ABCDEFGHIJKLMNOPQRST", {100, 100}, {100, 30})}), "text leaves its rectangle"));
  // Side by side these span x from 85 to 115 and from 70 to 150, so the first lies wholly within
  // the second's width.
  EXPECT_TRUE(has(check({text("A", "万", {100, 100}, {30, 30}), text("B", "1234", {110, 100}, {80, 30})}), "texts overlap"));
  // A picture drawn between them hides the lower one: a panel over a label.
  EXPECT_TRUE(check({text("A", "万", {100, 100}, {30, 30}), image("P", "panel", {100, 100}, {200, 200}),
                     text("P/B", "1234", {110, 100}, {80, 30})})
                  .empty());
  // Typing keeps its end in view: the start leaves the box, clipped.
  DrawItem typed = text("F", "a very long line typed into a small box", {100, 100}, {80, 30});
  typed.shape.keep_end = true;
  EXPECT_TRUE(check({typed}).empty());
}

TEST(LayoutCheck, ArrowTipsControlsAndTheWindow) {
  const DrawItem target = image("T", "frame", {100, 300}, {100, 40});
  LayoutRules on;
  // Pairs the arrow's path with the path of the item it has to point at.
  on.arrows = {{"Arrow", "T"}};
  // The target spans y from 280 to 320. This arrow's tip is at 260 + 20 = 280, right on its lower
  // edge; at 200 the tip stops at 220 and misses.
  EXPECT_TRUE(check({target, image("Arrow", "tutorial_arrow_up", {100, 260}, {20, 40})}, on).empty());
  EXPECT_TRUE(has(check({target, image("Arrow", "tutorial_arrow_up", {100, 200}, {20, 40})}, on), "arrow misses"));
  EXPECT_TRUE(has(check({target, image("Arrow", "tutorial_arrow", {100, 360}, {20, 40})}, on), "arrow misses")) << "a down arrow's tip is at its foot";

  LayoutRules top;
  top.topmost_panel = "Panel";
  const DrawItem button = image("Panel/Button", "button", {200, 100}, {100, 50}, true);
  // The icon lies over the button but under its path, so it counts as part of the control; Score
  // is outside the panel and does not.
  EXPECT_TRUE(check({button, image("Panel/Button/Icon", "icon", {200, 100}, {20, 20})}, top).empty());
  EXPECT_TRUE(has(check({button, image("Score", "panel", {200, 120}, {300, 40})}, top), "control covered"));

  LayoutRules spawn;
  spawn.spawn_area = {0, 0, 400, 200};
  // The button reaches down to y = 190, ten units into an area that ends at 200.
  EXPECT_TRUE(has(check({image("Corner", "button", {370, 210}, {60, 40}, true)}, spawn), "control over the spawn area"));
  spawn.modal_panels = {"Corner"};
  EXPECT_TRUE(check({image("Corner", "button", {370, 210}, {60, 40}, true)}, spawn).empty()) << "an open panel takes every touch";

  // Spans x from 390 to 450, past the window's edge at 400.
  EXPECT_TRUE(has(check({image("Parked", "button", {420, 100}, {60, 60})}), "outside the window"));
  DrawItem clipped = image("Parked", "button", {420, 100}, {60, 60});
  clipped.shape.clipped = true;
  // The clip ends at x = 300, left of the whole item, so no part of it is drawn.
  clipped.shape.clip = {0, 0, 300, 400};
  EXPECT_TRUE(check({clipped}).empty()) << "clipped to the game picture, it does not show";
}

TEST(LayoutCheck, TextsReadAtOneSizePerRoleNeverTooSmallAndBrokenByTheRules) {
  EXPECT_TRUE(has(check({text("A", "OK", {100, 100}, {100, 30}, 10)}), "text too small"));
  EXPECT_TRUE(check({text("A", "OK", {100, 100}, {100, 30}, 12)}).empty());

  DrawItem body_a = text("Canvas/Panel/Text1", "おみごと！", {100, 100}, {200, 30}, 20);
  DrawItem body_b = text("Canvas/Panel/Text2", "どんどん", {100, 200}, {200, 30}, 24);
  body_a.shape.text_role = body_b.shape.text_role = TextRole::Body;
  EXPECT_TRUE(has(check({body_a, body_b}), "texts of one role at two sizes"));
  body_b.path = "Canvas/Other/Text2";
  EXPECT_TRUE(check({body_a, body_b}).empty()) << "another panel has its own size";

  // A run with no allowed break is cut anyhow: its second line starts with "。".
  DrawItem dots = text("D", "ああああああああ。。。。。。。。", {200, 200}, {100, 80}, 20);
  dots.shape.text_role = TextRole::Body;
  EXPECT_TRUE(has(check({dots}), "line broken against the rules"));
  // A line the text itself starts with "。" is its own, as the story's "。。。".
  DrawItem story = text("S", "。。。", {200, 200}, {100, 30}, 20);
  EXPECT_TRUE(check({story}).empty());
}

}  // namespace
}  // namespace poromina::engine
