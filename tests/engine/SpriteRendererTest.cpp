// Sprites in the frame: drawn before the UI in sorting order, mirrored by a
// negative horizontal scale, tinted by their colour.

#include <gtest/gtest.h>

#include "platform/engine/Camera.h"
#include "platform/engine/SpriteRenderer.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "tests/support/EngineFixture.h"

namespace poromina {
namespace {

using engine::DrawItem;
using engine::SpriteRenderer;

class SpriteRendererTest : public testing::EngineFixture {
 protected:
  SpriteRendererTest() {
    // Without recording, the tests would have no last frame to look into.
    backend.set_record_frames(true);
    engine::GameObject& cam = engine.create_object("Main Camera");
    cam.set_tag("MainCamera");
    cam.add_component<engine::Camera>();
  }
  SpriteRenderer& sprite(std::string name, int order, engine::Vec3 at = {}) {
    engine::GameObject& o = engine.create_object(std::move(name));
    o.set_local_position(at);
    auto& r = o.add_component<SpriteRenderer>("goblin");
    r.set_sorting_order(order);
    return r;
  }
};

TEST_F(SpriteRendererTest, SpritesComeBeforeTheUiInSortingOrder) {
  // The panel is created before the sprites yet expected last, so creation order alone cannot
  // explain the result.
  engine::GameObject& ui = engine.create_object("Panel");
  ui.add_component<engine::RectTransform>();
  ui.add_component<engine::Image>("panel");
  sprite("front", 300);
  sprite("back", 100);
  // An equal sorting order falls back on creation order, which puts this one right after "back".
  sprite("same_as_back", 100);
  step();
  std::vector<std::string> order;
  for (const DrawItem& i : backend.last_frame().items) order.push_back(i.path);
  EXPECT_EQ(order, (std::vector<std::string>{"back", "same_as_back", "front", "Panel"}));
}

TEST_F(SpriteRendererTest, ItemCarriesPlaceFlipAndColour) {
  // One unit to the right of the centre gives 360 + 128 = 488 pixels across, while y stays at the
  // centre's 640.
  SpriteRenderer& r = sprite("g", 0, {1.0f, 0.0f, 0.0f});
  // The flip is read from the object's scale, not set on the renderer. Mirroring happens about the
  // sprite's own place, so the expected screen position is the same as without it.
  r.game_object().set_local_scale({-1.0f, 1.0f, 1.0f});
  r.set_color({1.0f, 1.0f, 1.0f, -0.2f});  // a long fade is not clamped
  step();
  // The camera adds no item of its own, so the sprite is the first in the list.
  const DrawItem& item = backend.last_frame().items.at(0);
  EXPECT_EQ(item.kind, DrawItem::Kind::Sprite);
  EXPECT_EQ(item.content, "goblin");
  EXPECT_TRUE(item.flip_x);
  EXPECT_FLOAT_EQ(item.color.a, -0.2f);
  // 720 x 1280 with half-height 5: 128 pixels a unit, centre at (360, 640).
  EXPECT_FLOAT_EQ(item.screen_position.x, 488.0f);
  EXPECT_FLOAT_EQ(item.screen_position.y, 640.0f);
}

}  // namespace
}  // namespace poromina
