/*
 * Fits the canvas's reference rectangle to the screen.
 */
#include "platform/engine/ui/Canvas.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace poromina::engine {

float Canvas::scale_factor() const {
  const ScreenSize s = engine().screen_size();
  // Without an area on either side the scale is 1, which avoids dividing by zero.
  if (reference_.x <= 0.0f || reference_.y <= 0.0f || s.width <= 0 || s.height <= 0) return 1.0f;
  // The smaller ratio fits both sides: a 1080 x 1280 screen gives min(1.5, 1) = 1 for a 720 x 1280
  // reference.
  return std::min(static_cast<float>(s.width) / reference_.x, static_cast<float>(s.height) / reference_.y);
}

ScreenRect Canvas::picture_rect() const {
  const ScreenSize s = engine().screen_size();
  const auto w = static_cast<float>(s.width);
  const auto h = static_cast<float>(s.height);
  // On that same screen the picture is 720 wide, with 180 left free on each side.
  const float width = std::min(w, reference_.x * scale_factor());
  return {(w - width) / 2.0f, 0.0f, width, h};
}

int canvas_order_of(const GameObject& root) {
  const auto* canvas = root.get_component<Canvas>();
  return canvas != nullptr ? canvas->sorting_order() : 0;
}

}  // namespace poromina::engine
