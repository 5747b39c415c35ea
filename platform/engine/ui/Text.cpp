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
  frame.items.push_back(DrawItem{DrawItem::Kind::Text, game_object().path(), text_, at, 0, color_, nullptr});
}

}  // namespace poromina::engine
