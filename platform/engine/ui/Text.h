#pragma once
// A UI label. A changed text goes to the trace with the object's path.

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Drawable.h"
#include "platform/engine/Math.h"

namespace poromina::engine {

class Text : public Component, public Drawable {
 public:
  Text() = default;
  explicit Text(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  void set_text(std::string text);
  int font_size() const { return font_size_; }
  void set_font_size(int size) { font_size_ = size; }
  const Color& color() const { return color_; }
  void set_color(Color color) { color_ = color; }

  // Drawn or not, without a trace: an input field hides its placeholder
  // while it holds text.
  void set_drawn(bool on) const { drawn_ = on; }

  void draw(DrawList& frame) const override;

 private:
  std::string text_;
  int font_size_ = 28;
  Color color_{0.0f, 0.0f, 0.0f, 1.0f};
  mutable bool drawn_ = true;
};

}  // namespace poromina::engine
