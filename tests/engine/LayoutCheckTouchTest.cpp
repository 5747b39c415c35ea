// The layout check's touch rule on a hand-made frame: a touch that would
// reach the world through a shown UI item is a fault; the world's own
// sprites, clear pictures and the part of an item outside the window are not
// asked about.

#include <gtest/gtest.h>

#include "platform/engine/ui/LayoutCheckTouch.h"
#include "platform/engine/ui/UiShape.h"

namespace poromina {
namespace {

using engine::DrawItem;
using engine::Vec2;

DrawItem item(DrawItem::Kind kind, std::string path, Vec2 at, Vec2 size, float alpha = 1.0f) {
  DrawItem i;
  i.kind = kind;
  i.path = std::move(path);
  i.content = kind == DrawItem::Kind::Text ? "Hello" : "panel";
  i.screen_position = at;
  i.shape.size = size;
  i.color = {1.0f, 1.0f, 1.0f, alpha};
  return i;
}

TEST(LayoutCheckTouch, ATouchThroughShownUiIsAFaultAndNothingElseIsAsked) {
  engine::DrawList frame;
  frame.items.push_back(item(DrawItem::Kind::Sprite, "Goblin", {100, 100}, {50, 50}));
  frame.items.push_back(item(DrawItem::Kind::Image, "Canvas/Clear", {300, 300}, {100, 100}, 0.0f));
  frame.items.push_back(item(DrawItem::Kind::Image, "Canvas/Log", {300, 100}, {200, 100}, 0.1f));
  frame.items.push_back(item(DrawItem::Kind::Image, "Canvas/Half", {0, 500}, {100, 100}));
  const engine::ScreenSize window{400, 600};
  // The world is reachable only inside the log's left half.
  const engine::ScreenRect hole{200, 50, 100, 100};
  const auto faults = engine::check_touches_stop_at_ui(frame, engine::estimated_text_metrics(), window,
                                                       [&](Vec2 p) { return engine::rect_contains(hole, p); });
  ASSERT_EQ(faults.size(), 1U);
  EXPECT_NE(faults[0].find("Canvas/Log"), std::string::npos) << faults[0];

  std::vector<Vec2> asked;
  engine::check_touches_stop_at_ui(frame, engine::estimated_text_metrics(), window, [&](Vec2 p) {
    asked.push_back(p);
    return false;
  });
  for (const Vec2 p : asked) {
    EXPECT_GE(p.x, 0.0f) << "only inside the window";
    EXPECT_FALSE(engine::rect_contains({75, 75, 50, 50}, p)) << "not the world's own sprite";
    EXPECT_FALSE(engine::rect_contains({250, 250, 100, 100}, p)) << "not a clear picture";
  }
  EXPECT_EQ(asked.size(), 10U) << "five points on each of the two shown items";
}

}  // namespace
}  // namespace poromina
