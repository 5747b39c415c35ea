/*
 * Gathers what drawing and hit tests need to know about a UI element into one DrawShape. The clip
 * starts as the canvas's picture rectangle, then narrows at each scroll view met on the way up the
 * parents. Rectangles here are a lowest corner plus a size, while RectTransform gives a centre.
 */
#include "platform/engine/ui/UiShape.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Dropdown.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollView.h"

namespace poromina::engine {
// Rectangles that don't meet give a zero size, not a negative one: x spans 0..10 and 20..25 give x
// 20, width max(0, 10 - 20) = 0.
ScreenRect intersect(const ScreenRect& a, const ScreenRect& b) {
  const float x0 = std::max(a.x, b.x);
  const float y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width);
  const float y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

ScreenRect screen_rect_of(const RectTransform& rect) {
  const Vec2 c = rect.screen_center();
  const Vec2 s = rect.screen_size();
  return {c.x - s.x / 2.0f, c.y - s.y / 2.0f, s.x, s.y};
}

// Edges count as inside, so a point on a shared edge is in both neighbours.
bool rect_contains(const ScreenRect& rect, Vec2 point) {
  return point.x >= rect.x && point.x <= rect.x + rect.width && point.y >= rect.y && point.y <= rect.y + rect.height;
}

DrawShape ui_shape(const GameObject& object) {
  DrawShape shape;
  const auto* rect = object.get_component<RectTransform>();
  if (rect != nullptr) shape.size = rect->screen_size();
  // Nothing shows beside the game picture: a parked control stays out of sight.
  if (const Canvas* canvas = rect != nullptr ? rect->canvas() : nullptr) {
    shape.clip = canvas->picture_rect();
    shape.clipped = true;
    shape.ui_scale = canvas->scale_factor();
  }
  shape.control = object.get_component<Button>() != nullptr || object.get_component<InputField>() != nullptr ||
                  object.get_component<Dropdown>() != nullptr;
  // Everything inside a scroll view shows only within the view's rectangle.
  for (const GameObject* o = object.parent(); o != nullptr; o = o->parent()) {
    // The walk began at the parent, so a scroll view is never clipped by its own rectangle, only
    // by views around it.
    if (o->get_component<ScrollView>() == nullptr) continue;
    const auto* view = o->get_component<RectTransform>();
    if (view == nullptr) continue;
    ScreenRect r = screen_rect_of(*view);
    // The view's picture masks its content: a fully clear picture hides it.
    if (const auto* mask = o->get_component<Image>(); mask != nullptr && mask->color().a <= 0.0f) r = {r.x, r.y, 0.0f, 0.0f};
    // Without a canvas there is no clip to intersect yet, so the first view supplies it. Once
    // empty, the clip stays empty through further views.
    shape.clip = shape.clipped ? intersect(shape.clip, r) : r;
    shape.clipped = true;
  }
  shape.pressed = object.engine().ui_pointer().is_pressed(object);
  return shape;
}

}  // namespace poromina::engine
