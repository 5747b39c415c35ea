/*
 * Builds one image draw item from the component's sprite, run-time picture and colour, placed at
 * the rectangle's centre, or at the default position when the object has no RectTransform.
 */
#include "platform/engine/ui/Image.h"

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/UiShape.h"

namespace poromina::engine {

void Image::set_fill_amount(float amount) { fill_amount_ = std::clamp(amount, 0.0f, 1.0f); }

void Image::draw(DrawList& frame) const {
  Vec2 at{};
  if (const auto* rect = game_object().get_component<RectTransform>()) at = rect->screen_center();
  DrawItem item;
  item.kind = DrawItem::Kind::Image;
  item.path = game_object().path();
  item.content = sprite_;
  item.screen_position = at;
  item.color = color_;
  item.picture = picture_.picture;
  frame.items.push_back(std::move(item));
  DrawShape& shape = frame.items.back().shape;
  // Replaces the whole shape, so the fill and aspect have to be written after it.
  shape = ui_shape(game_object());
  shape.fill_amount = fill_amount_;
  shape.keep_aspect = preserve_aspect_;
}

}  // namespace poromina::engine
