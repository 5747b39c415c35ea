#include "platform/engine/ui/InputField.h"

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/UiShape.h"

namespace poromina::engine {
namespace {

// Byte length of the first `limit` UTF-8 characters of `text`.
std::size_t prefix_bytes(const std::string& text, int limit) {
  std::size_t i = 0;
  for (int n = 0; n < limit && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

}  // namespace

void InputField::set_text(std::string text) {
  if (character_limit_ > 0) text.resize(prefix_bytes(text, character_limit_));
  if (text == text_) return;
  text_ = std::move(text);
  if (!engine().building()) {
    engine().trace().emit("text", {{"path", game_object().path()}, {"value", text_}});
  }
}

void InputField::set_focused(bool on) {
  focused_ = on;
  if (!on) composition_.clear();
}

void InputField::erase_last_character() {
  if (text_.empty()) return;
  std::size_t end = text_.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) --end;
  set_text(text_.substr(0, end));
}

void InputField::draw(DrawList& frame) const {
  const auto* rect = game_object().get_component<RectTransform>();
  if (rect == nullptr) return;
  std::string shown = text_ + composition_;
  if (focused_) shown += "|";
  // The placeholder's own label says what to type while the field is empty.
  if (placeholder_ != nullptr) placeholder_->set_drawn(text_.empty() && composition_.empty());
  if (shown.empty()) return;
  DrawItem item{DrawItem::Kind::Text, game_object().path(), std::move(shown), rect->screen_center(), 0,
                Color{0.15f, 0.1f, 0.05f, 1.0f}};
  item.shape = ui_shape(game_object());
  item.shape.font_size = static_cast<int>(std::lround(item.shape.size.y * 0.45f));
  frame.items.push_back(std::move(item));
}

}  // namespace poromina::engine
