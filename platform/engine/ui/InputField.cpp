#include "platform/engine/ui/InputField.h"

#include <algorithm>
#include <cmath>
#include <string>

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

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::size_t bytes_within(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

bool is_control_at(const std::string& text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x20 || b == 0x7F) return true;
  // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
  return b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80;
}

std::string without_control_characters(const std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_control_at(text, i)) {
      kept += text[i];
    } else if (static_cast<unsigned char>(text[i]) == 0xC2) {
      ++i;  // the C1 control's second byte goes with it
    }
  }
  return kept;
}

}  // namespace

void InputField::set_text(std::string text) {
  if (filter_ != nullptr) text = filter_(text);
  if (refuse_control_characters_) text = without_control_characters(text);
  if (character_limit_ > 0 && prefix_bytes(text, character_limit_) < text.size()) {
    text.resize(prefix_bytes(text, character_limit_));
    last_refused_ = engine().real_time();
  }
  if (byte_limit_ > 0) text.resize(bytes_within(text, static_cast<std::size_t>(byte_limit_)));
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
  // The caret blinks twice a second while the field takes typing.
  if (focused_ && std::fmod(engine().real_time(), 1.0f) < 0.5f) shown += "|";
  // The placeholder's own label says what to type while the field is empty.
  if (placeholder_ != nullptr) placeholder_->set_drawn(text_.empty() && composition_.empty());
  draw_count(frame);
  if (shown.empty()) return;
  DrawItem item{DrawItem::Kind::Text, game_object().path(), std::move(shown), rect->screen_center(), 0,
                Color{0.15f, 0.1f, 0.05f, 1.0f}};
  item.shape = ui_shape(game_object());
  item.shape.font_size = static_cast<int>(std::lround(item.shape.size.y * 0.45f));
  // What is typed last stays in view; the start slides out past the box's left edge.
  item.shape.keep_end = true;
  const ScreenRect box = screen_rect_of(*rect);
  item.shape.clip = item.shape.clipped ? intersect(item.shape.clip, box) : box;
  item.shape.clipped = true;
  frame.items.push_back(std::move(item));
}

namespace {

// How long the count stays red after typing was cut.
constexpr float kRefusedShowSeconds = 1.5f;

int characters_in(const std::string& text) {
  int n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

void InputField::draw_count(DrawList& frame) const {
  const auto* rect = game_object().get_component<RectTransform>();
  if (!shows_count_ || character_limit_ <= 0 || rect == nullptr) return;
  const ScreenRect box = screen_rect_of(*rect);
  const bool refused = last_refused_ >= 0.0f && engine().real_time() - last_refused_ < kRefusedShowSeconds;
  const bool full = characters_in(text_) >= character_limit_;
  DrawItem count{DrawItem::Kind::Text, game_object().path() + "/Count",
                 std::to_string(characters_in(text_)) + "/" + std::to_string(character_limit_), {}, 0,
                 refused ? Color{0.85f, 0.1f, 0.1f, 1.0f} : full ? Color{0.6f, 0.3f, 0.1f, 1.0f} : Color{0.35f, 0.3f, 0.25f, 1.0f}};
  count.shape = ui_shape(game_object());
  count.shape.control = false;
  const float h = box.height * 0.45f;
  count.shape.size = {box.height * 1.4f, h};
  count.shape.font_size = readable_size(h * 0.8f);
  // Under the field's right end, clear of the typing.
  count.screen_position = {box.x + box.width - count.shape.size.x / 2.0f, box.y - h / 2.0f - box.height * 0.05f};
  frame.items.push_back(std::move(count));
}

}  // namespace poromina::engine
