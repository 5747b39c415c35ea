// A frame's draw list resolved into canvas calls as the desktop window
// draws it: camera clears, sprites at their art size inside the world's
// viewport, sliced panels, meters, held buttons, texts with shadows that
// shrink and wrap, open lists last.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/drivers/web/CanvasFrame.h"
#include "platform/engine/ui/TextSizes.h"
#include "tests/platform/web/PageFake.h"

namespace poromina {
namespace {

using drivers::CanvasFrame;
using drivers::CanvasOp;
using drivers::CanvasRect;
using drivers::PictureShelf;
using engine::DrawItem;
using engine::DrawList;

// Every byte half an em wide, lines one em high: easy sums.
class HalfEmMetrics final : public engine::TextMetrics {
 public:
  // Counts bytes, not characters, so "Hi" at size 32 is 2 * 32 / 2 = 32 wide. The expected widths
  // below hold only while their texts are plain ASCII.
  float line_width(std::string_view text, int size) const override {
    return static_cast<float>(text.size()) * static_cast<float>(size) / 2.0f;
  }
  float line_height(int size) const override { return static_cast<float>(size); }
};

constexpr engine::ScreenSize kScreen{400, 800};

class CanvasFrameTest : public ::testing::Test {
 protected:
  CanvasFrameTest() {
    // Art sizes in pixels, which the expected source rectangles and aspect ratios below derive
    // from. A picture missing here, such as "nothing", counts as unknown. The body runs after the
    // members are built, so the shelf and the frame already exist when the sizes are filled in.
    fake.files = {{"goblin", {128, 64}}, {"panel", {60, 60}}, {"gauge", {100, 20}}, {"button", {40, 20}}};
  }

  // The result is passed on as a reference, so a test that needs it beyond the next resolve takes
  // a copy.
  const std::vector<CanvasOp>& resolve(const DrawList& list) { return frame.resolve(list, kScreen); }

  // The position is the centre: x 200 with a width of 40 spans 180 to 220. Everything not set here
  // keeps the item's default, and the tests change single shape fields on top.
  static DrawItem image(std::string name, engine::Vec2 centre, engine::Vec2 size) {
    DrawItem item;
    item.kind = DrawItem::Kind::Image;
    item.content = std::move(name);
    item.screen_position = centre;
    item.shape.size = size;
    return item;
  }

  static DrawItem text(std::string content, engine::Vec2 centre, float box_width, int size, engine::Color colour) {
    DrawItem item;
    item.kind = DrawItem::Kind::Text;
    item.content = std::move(content);
    item.screen_position = centre;
    // The height is the same for every text, so only the width and the font size decide about
    // wrapping.
    item.shape.size = {box_width, 100.0f};
    item.shape.font_size = size;
    item.color = colour;
    return item;
  }

  // A shadow is a Text call too, so light text counts twice here. The returned copy stays valid
  // after another resolve.
  std::vector<CanvasOp> texts(const std::vector<CanvasOp>& ops) const {
    std::vector<CanvasOp> out;
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(out),
                 [](const CanvasOp& op) { return op.kind == CanvasOp::Kind::Text; });
    return out;
  }

  testing_web::PageFake fake;
  // Gives "panel" a 10 pixel border, which makes it resolve to nine pieces; "button" and "gauge"
  // have no entry and come out as one call each.
  PictureShelf shelf{fake.page(), "panel 10\n", {}};
  HalfEmMetrics metrics;
  // Built from the shelf and the metrics, so it has to be declared after both.
  CanvasFrame frame{shelf, metrics};
};

TEST_F(CanvasFrameTest, CamerasClearInDepthOrderAndTheMainOneClipsTheWorld) {
  DrawList list;
  engine::CameraView bars;  // the full screen behind, in its colour
  bars.viewport = {0, 0, 400, 800};
  bars.background = {0.0f, 0.0f, 0.0f, 1.0f};
  bars.depth = -1.0f;
  engine::CameraView main;  // a fixed-aspect band in the middle
  main.viewport = {0, 100, 400, 600};
  main.background = {1.0f, 0.5f, 0.0f, 1.0f};
  main.main = true;
  // Listed against their depth on purpose: the bars come second but have to be cleared first, or
  // they would paint over the main camera's band.
  list.cameras = {main, bars};
  DrawItem sprite;
  sprite.kind = DrawItem::Kind::Sprite;
  sprite.content = "goblin";
  sprite.screen_position = {200, 400};
  sprite.shape.pixels_per_unit = 64.0f;  // half the art's 128
  // The negative x scale both mirrors and doubles the width; the rectangle itself must stay
  // positive, with the mirroring reported in flip.
  sprite.shape.scale = {-2.0f, 1.0f};
  list.items = {sprite};
  const auto& ops = resolve(list);
  ASSERT_EQ(ops.size(), 3U);
  EXPECT_EQ(ops[0].kind, CanvasOp::Kind::Fill);
  EXPECT_EQ(ops[0].to, (CanvasRect{0, 0, 400, 800}));
  EXPECT_EQ(ops[1].to, (CanvasRect{0, 100, 400, 600}));  // y counted from the top
  EXPECT_EQ(ops[1].colour.r, 255);
  // 0.5 * 255 is 127.5, rounded up.
  EXPECT_EQ(ops[1].colour.g, 128);
  // The size is 128 / 2 * 2 = 128 by 64 / 2 = 32, and centred on (200, 400) that puts the left
  // edge at 200 - 64 = 136 and the top at 400 - 16 = 384.
  const CanvasOp& g = ops[2];
  EXPECT_EQ(g.kind, CanvasOp::Kind::Picture);
  // 128 x 64 art at half scale, twice as wide, mirrored.
  EXPECT_EQ(g.to, (CanvasRect{136, 384, 128, 32}));
  EXPECT_TRUE(g.flip);
  EXPECT_TRUE(g.clipped);
  EXPECT_EQ(g.clip, (CanvasRect{0, 100, 400, 600}));
}

TEST_F(CanvasFrameTest, ASlicedPanelKeepsItsBorderAndItsPiecesMeet) {
  DrawList list;
  // Across, the edges fall on whole pixels, 100 and 301. Down, they fall on 359.5 and 440.5, so
  // the rows have to be rounded without changing the total height of 81.
  list.items = {image("panel", {200.5f, 400.0f}, {201.0f, 81.0f})};
  const auto& ops = resolve(list);
  ASSERT_EQ(ops.size(), 9U);
  float area = 0.0f;
  for (const CanvasOp& op : ops) area += op.to.width * op.to.height;
  const CanvasOp& corner = ops[0];
  EXPECT_EQ(corner.from, (CanvasRect{0, 0, 10, 10}));
  EXPECT_EQ(corner.to.width, 10.0f);
  EXPECT_EQ(corner.to.height, 10.0f);
  // The fifth of nine is the centre piece. Its source is what the borders leave of the 60 pixel
  // art: 60 - 2 * 10 = 40 each way.
  const CanvasOp& middle = ops[4];
  EXPECT_EQ(middle.from, (CanvasRect{10, 10, 40, 40}));
  EXPECT_EQ(middle.to.x, corner.to.x + 10.0f);
  // Whole-pixel pieces that cover the rectangle without gaps or overlaps.
  EXPECT_EQ(area, 201.0f * 81.0f);
  for (const CanvasOp& op : ops) {
    EXPECT_EQ(op.to.x, std::round(op.to.x));
    EXPECT_EQ(op.to.width, std::round(op.to.width));
  }
}

TEST_F(CanvasFrameTest, APanelSmallerThanItsBorderShrinksTheBorder) {
  DrawList list;
  list.items = {image("panel", {200, 400}, {10, 40})};
  const auto& ops = resolve(list);
  float width = 0.0f;
  for (const CanvasOp& op : ops) {
    // Adds up only the pieces that share the first one's top, which is one row. The number of
    // pieces is not checked, as two 5 pixel borders leave the middle column no width.
    if (op.to.y == ops[0].to.y) width += op.to.width;
  }
  EXPECT_EQ(width, 10.0f);
  EXPECT_EQ(ops[0].to.width, 5.0f);  // half of the 10 wide rectangle, not the 10 pixel border
}

TEST_F(CanvasFrameTest, ASlicedFrameKeepsItsCornersAtTheUiScaleAndAPictureItsShape) {
  DrawList list;
  // At 40 by 24 even full 10 pixel borders would fit, so a 5 pixel corner can only come from the
  // UI scale and not from squeezing as in the test above.
  DrawItem half = image("panel", {200, 400}, {40, 24});
  half.shape.ui_scale = 0.5f;  // a small window: the corners shrink with everything else
  list.items = {half};
  const auto& sliced = resolve(list);
  ASSERT_EQ(sliced.size(), 9U);
  EXPECT_EQ(sliced[0].to.width, 5.0f);
  EXPECT_EQ(sliced[0].to.height, 5.0f) << "square corners, not a capsule's ends";

  DrawItem kept = image("panel", {200, 400}, {200, 60});
  kept.shape.keep_aspect = true;
  list.items = {kept};
  // Starts beyond any real edge, so the first piece replaces both values and the loop ends with
  // the outer extent of all pieces.
  float left = 1e9f;
  float right = -1e9f;
  for (const CanvasOp& op : resolve(list)) {
    left = std::min(left, op.to.x);
    right = std::max(right, op.to.x + op.to.width);
  }
  // The 60 by 60 art fits a 200 by 60 box at 60 by 60, and centred on 200 it starts at 200 - 30 =
  // 170.
  EXPECT_EQ(right - left, 60.0f) << "a square picture stays square, centred";
  EXPECT_EQ(left, 170.0f);
}

struct MeterCase {
  float fill;
  // In pixels of the 100 wide art, while shown_width is in pixels of the 200 wide rectangle. A
  // fill of 0.25 gives 25 and 50, so the picture is cut off and not squeezed.
  float shown_source;
  float shown_width;
};

class CanvasMeterTest : public CanvasFrameTest, public ::testing::WithParamInterface<MeterCase> {};

TEST_P(CanvasMeterTest, AMeterShowsTheLeftPartOfItsPicture) {
  const MeterCase& c = GetParam();
  DrawList list;
  DrawItem gauge = image("gauge", {200, 400}, {200, 20});
  gauge.shape.fill_amount = c.fill;
  list.items = {gauge};
  const auto& ops = resolve(list);
  // A width of zero stands for no call at all, not for a call with an empty rectangle. A negative
  // fill has to end up here as well.
  if (c.shown_width == 0.0f) {
    EXPECT_TRUE(ops.empty());
    return;
  }
  ASSERT_EQ(ops.size(), 1U);
  EXPECT_EQ(ops[0].from.width, c.shown_source);
  // The left edge is 200 - 100 whatever the fill; the meter shortens from the right.
  EXPECT_EQ(ops[0].to.x, 100.0f);
  EXPECT_EQ(ops[0].to.width, c.shown_width);
}

INSTANTIATE_TEST_SUITE_P(Fills, CanvasMeterTest,
                         ::testing::Values(MeterCase{1.0f, 100.0f, 200.0f}, MeterCase{0.5f, 50.0f, 100.0f},
                                           MeterCase{0.25f, 25.0f, 50.0f}, MeterCase{0.0f, 0.0f, 0.0f},
                                           MeterCase{-1.0f, 0.0f, 0.0f}));

TEST_F(CanvasFrameTest, AHeldButtonIsDarkerAndLower) {
  DrawList list;
  DrawItem up = image("button", {100, 400}, {40, 20});
  DrawItem down = up;
  down.shape.pressed = true;
  list.items = {up, down};
  const auto& ops = resolve(list);
  ASSERT_EQ(ops.size(), 2U);
  EXPECT_EQ(ops[0].colour.r, 255);
  EXPECT_EQ(ops[1].colour.r, 199);  // 0.78 of full
  // Canvas y grows downwards, so adding 3 moves the button down. Both items share a position,
  // which makes the first one the measure.
  EXPECT_EQ(ops[1].to.y, ops[0].to.y + 3.0f);
}

TEST_F(CanvasFrameTest, LightTextGetsAShadowUnderIt) {
  DrawList list;
  list.items = {text("Hi", {200, 400}, 300, 32, {1, 1, 1, 1}), text("Lo", {200, 300}, 300, 32, {0, 0, 0, 1})};
  const auto ops = texts(resolve(list));
  // Two calls for the white text and one for the black, which gets no shadow.
  ASSERT_EQ(ops.size(), 3U);
  EXPECT_EQ(ops[0].text, "Hi");
  EXPECT_EQ(ops[0].colour.r, 30);  // the shadow first
  EXPECT_EQ(ops[0].to.x, ops[1].to.x + 2.0f);
  EXPECT_EQ(ops[1].colour.r, 255);
  // For a text, x is the centre of the line while y is its top.
  EXPECT_EQ(ops[1].to.x, 200.0f);
  EXPECT_EQ(ops[1].to.y, 400.0f - 16.0f);  // the line's top: centred on the item
  EXPECT_EQ(ops[2].text, "Lo");
}

TEST_F(CanvasFrameTest, TextIsDrawnAtItsSettledSizeAndWrapsThere) {
  DrawList list;
  // 10 bytes at 20 px are 100 wide: at 90 the engine settles it at 18 px; at
  // 60 it wraps at its size. The canvas shrinks nothing itself.
  list.items = {text("abcdefghij", {200, 600}, 90, 20, {0, 0, 0, 1}),
                text("abcde fghij", {200, 300}, 60, 20, {0, 0, 0, 1})};
  // Resolved before settling, as settling changes the list's sizes in place. Both texts take two
  // lines here, the first one although it has no space to break at.
  const auto drawn_unsettled = texts(resolve(list));
  ASSERT_EQ(drawn_unsettled.size(), 4U) << "unsettled, the first text wraps at 20 px";
  engine::settle_text_sizes(list, metrics);
  const auto ops = texts(resolve(list));
  ASSERT_EQ(ops.size(), 3U);
  // At 19 the ten bytes would be 95 wide, still over 90; 18 gives exactly 90.
  EXPECT_EQ(ops[0].font_size, 18);
  EXPECT_EQ(ops[1].text, "abcde");
  EXPECT_EQ(ops[2].text, "fghij");
  EXPECT_EQ(ops[1].font_size, 20);
  EXPECT_EQ(ops[2].to.y, ops[1].to.y + 20.0f);
}

TEST_F(CanvasFrameTest, TypedTextKeepsItsEndInView) {
  DrawList list;
  DrawItem typing = text("abcdefghijklmnopqrst", {200, 400}, 100, 20, {0, 0, 0, 1});
  // Keeps the text on one line at its full size, where it would otherwise wrap.
  typing.shape.keep_end = true;
  list.items = {typing};
  const auto ops = texts(resolve(list));
  ASSERT_EQ(ops.size(), 1U);
  EXPECT_EQ(ops[0].font_size, 20);
  // 200 wide in a 100 wide box: its centre moves left by half the overflow.
  EXPECT_EQ(ops[0].to.x, 150.0f);
}

TEST_F(CanvasFrameTest, OpenListsAreDrawnLastAndHiddenThingsNotAtAll) {
  DrawList list;
  DrawItem open = image("button", {100, 400}, {40, 20});
  open.shape.overlay = true;
  DrawItem faded = image("button", {100, 500}, {40, 20});
  faded.color.a = 0.0f;
  DrawItem away = image("button", {-500, 400}, {40, 20});
  DrawItem missing = image("nothing", {100, 400}, {40, 20});
  DrawItem below = image("gauge", {300, 400}, {40, 20});
  DrawItem scrolled = image("button", {100, 100}, {40, 20});
  scrolled.shape.clipped = true;
  scrolled.shape.clip = {0, 300, 400, 200};  // the item lies below the view
  // The open item comes first and the gauge last, so the swapped order below can only come from
  // the overlay flag. Each item between them is dropped for a different reason: no alpha, off the
  // screen, unknown picture, outside its clip.
  list.items = {open, faded, away, missing, scrolled, below};
  const auto& ops = resolve(list);
  ASSERT_EQ(ops.size(), 2U);
  EXPECT_EQ(ops[0].picture, shelf.picture("gauge")->id);
  EXPECT_EQ(ops[1].picture, shelf.picture("button")->id);
}

TEST_F(CanvasFrameTest, TheSameListGivesTheSameCalls) {
  DrawList list;
  list.items = {image("panel", {200, 400}, {100, 80}), text("Hi", {200, 400}, 300, 32, {1, 1, 1, 1})};
  const std::vector<CanvasOp> first = resolve(list);
  EXPECT_EQ(resolve(list), first);
  // Pressing changes the colour and the position but not the number of calls, so the comparison
  // has to look at each call's values.
  list.items[0].shape.pressed = true;
  EXPECT_NE(resolve(list), first);
}

}  // namespace
}  // namespace poromina
