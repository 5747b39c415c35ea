/*
 * Turns an object's world position and scale into a rectangle in screen pixels. Both are first
 * taken relative to the canvas, then multiplied by its scale factor, with the middle of the screen
 * as origin. The hit test uses the same centre and size.
 */
#include "platform/engine/ui/RectTransform.h"

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/ui/Canvas.h"

namespace poromina::engine {

// The nearest canvas above wins; one on the object itself counts only when no ancestor has any.
const Canvas* RectTransform::canvas() const {
  for (const GameObject* o = game_object().parent(); o != nullptr; o = o->parent()) {
    if (const auto* c = o->get_component<Canvas>()) return c;
  }
  return game_object().get_component<Canvas>();
}

Vec2 RectTransform::screen_center() const {
  const ScreenSize s = engine().screen_size();
  const Canvas* c = canvas();
  const float factor = c ? c->scale_factor() : 1.0f;
  Vec3 rel = game_object().world_position();
  Vec3 scale = game_object().world_scale();
  if (c != nullptr) {
    const Vec3 origin = c->game_object().world_position();
    const Vec3 cs = c->game_object().world_scale();
    // The canvas's own scale is divided out, so it must not be zero on either axis.
    rel = {(rel.x - origin.x) / cs.x, (rel.y - origin.y) / cs.y, 0.0f};
    scale = {scale.x / cs.x, scale.y / cs.y, 1.0f};
  }
  // From the pivot to the centre, scaled as the rectangle is.
  rel.x += (0.5f - pivot_.x) * size_.x * scale.x;
  // With pivot y 0, height 40 and scale 0.5, the centre lies 10 units above the object.
  rel.y += (0.5f - pivot_.y) * size_.y * scale.y;
  return {static_cast<float>(s.width) / 2.0f + rel.x * factor, static_cast<float>(s.height) / 2.0f + rel.y * factor};
}

Vec2 RectTransform::screen_size() const {
  const Canvas* c = canvas();
  const float factor = c ? c->scale_factor() : 1.0f;
  Vec3 scale = game_object().world_scale();
  if (c != nullptr) {
    const Vec3 cs = c->game_object().world_scale();
    scale = {scale.x / cs.x, scale.y / cs.y, 1.0f};
  }
  // A mirrored object has a negative scale; the hit test needs a positive size.
  return {std::fabs(size_.x * scale.x * factor), std::fabs(size_.y * scale.y * factor)};
}

bool RectTransform::contains_screen_point(Vec2 point) const {
  const Vec2 center = screen_center();
  const Vec2 size = screen_size();
  return std::fabs(point.x - center.x) <= size.x / 2.0f && std::fabs(point.y - center.y) <= size.y / 2.0f;
}

}  // namespace poromina::engine
