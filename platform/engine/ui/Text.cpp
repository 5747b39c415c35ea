#include "platform/engine/ui/Text.h"

#include "platform/engine/Engine.h"
#include <cmath>

#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/UiShape.h"

namespace poromina::engine {

void Text::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  if (!engine().building()) {
    engine().trace().emit("text", {{"path", game_object().path()}, {"value", text_}});
  }
}

namespace {

// Font sizes are canvas units, scaled to the screen with the rectangle.
int screen_font_size(const GameObject& object, int font_size) {
  const auto* rect = object.get_component<RectTransform>();
  const Canvas* canvas = rect != nullptr ? rect->canvas() : nullptr;
  if (canvas == nullptr) return font_size;
  const float units_to_pixels = rect->size().y != 0.0f ? rect->screen_size().y / std::fabs(rect->size().y) : 1.0f;
  return static_cast<int>(std::lround(static_cast<float>(font_size) * units_to_pixels));
}

}  // namespace

void Text::draw(DrawList& frame) const {
  if (!drawn_) return;
  Vec2 at{};
  if (const auto* rect = game_object().get_component<RectTransform>()) at = rect->screen_center();
  DrawItem item;
  item.kind = DrawItem::Kind::Text;
  item.path = game_object().path();
  item.content = text_;
  item.screen_position = at;
  item.color = color_;
  frame.items.push_back(std::move(item));
  DrawShape& shape = frame.items.back().shape;
  shape = ui_shape(game_object());
  shape.font_size = screen_font_size(game_object(), font_size_);
}

}  // namespace poromina::engine
