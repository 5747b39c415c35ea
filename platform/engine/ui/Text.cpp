#include "platform/engine/ui/Text.h"

#include "platform/engine/Engine.h"
#include "platform/engine/ui/RectTransform.h"

namespace poromina::engine {

void Text::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  if (!engine().building()) {
    engine().trace().emit("text", {{"path", game_object().path()}, {"value", text_}});
  }
}

void Text::draw(DrawList& frame) const {
  Vec2 at{};
  if (const auto* rect = game_object().get_component<RectTransform>()) at = rect->screen_center();
  DrawItem item;
  item.kind = DrawItem::Kind::Text;
  item.path = game_object().path();
  item.content = text_;
  item.screen_position = at;
  item.color = color_;
  frame.items.push_back(std::move(item));
}

}  // namespace poromina::engine
