#pragma once
// A UI label. A changed text goes to the trace with the object's path.

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Drawable.h"
#include "platform/engine/Math.h"
#include "platform/engine/ui/TextMetrics.h"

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
  // What the text is for: how it fits its rectangle, and which texts share its size.
  TextRole role() const { return role_; }
  void set_role(TextRole role) { role_ = role; }

  // Runs of two or more spaces drawn as gaps of this many canvas units (0:
  // drawn as the spaces they are), so labels can sit between the parts.
  float gap_width() const { return gap_width_; }
  void set_gap_width(float units) { gap_width_ = units; }
  // The centres of the gaps, in canvas units from the text's centre, left to right.
  std::vector<float> gap_centres() const;

  // Drawn or not, without a trace: an input field hides its placeholder
  // while it holds text.
  void set_drawn(bool on) const { drawn_ = on; }

  void draw(DrawList& frame) const override;

 private:
  std::string text_;
  int font_size_ = 28;
  Color color_{0.0f, 0.0f, 0.0f, 1.0f};
  TextRole role_ = TextRole::Label;
  mutable bool drawn_ = true;
  float gap_width_ = 0.0f;

  struct Part {
    std::string text;
    float centre = 0.0f;  // from the text's centre
    float width = 0.0f;
  };
  // The parts between gaps at `pixel_size`, with `gap` between them.
  std::vector<Part> parts(int pixel_size, float gap) const;
};

}  // namespace poromina::engine
