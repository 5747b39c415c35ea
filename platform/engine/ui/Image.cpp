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
  frame.items.push_back(DrawItem{DrawItem::Kind::Image, game_object().path(), sprite_, at, 0, color_});
  DrawShape& shape = frame.items.back().shape;
  shape = ui_shape(game_object());
  shape.fill_amount = fill_amount_;
}

}  // namespace poromina::engine
