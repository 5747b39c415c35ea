#include "platform/engine/ui/InputField.h"

#include "platform/engine/Engine.h"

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
  if (filter_ != nullptr) text = filter_(text);
  if (character_limit_ > 0) text.resize(prefix_bytes(text, character_limit_));
  if (text == text_) return;
  text_ = std::move(text);
  if (!engine().building()) {
    engine().trace().emit("text", {{"path", game_object().path()}, {"value", text_}});
  }
}

}  // namespace poromina::engine
