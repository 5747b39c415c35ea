#pragma once
// How wide and high a text is drawn. A window measures with its font; a
// headless run estimates from the characters (full-width characters one em,
// narrow ones about half), which is close enough to lay out labels and to
// check that texts keep inside their rectangles.

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace poromina::engine {

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  // The advance of one line of `text` at `pixel_size`, in the same units.
  virtual float line_width(std::string_view text, int pixel_size) const = 0;
  // The height of one line's ink at `pixel_size`.
  virtual float line_height(int pixel_size) const = 0;
};

class EstimatedTextMetrics : public TextMetrics {
 public:
  float line_width(std::string_view text, int pixel_size) const override;
  float line_height(int pixel_size) const override;
};

// The one every headless run shares (it has no state).
const TextMetrics& estimated_text_metrics();

// How a text is fitted into its rectangle: on its own lines at its size, or
// shrunk to fit down to two thirds of it, or else wrapped at the width.
struct FittedText {
  int pixel_size = 0;
  std::vector<std::string> lines;
  Vec2 extent{};
};
FittedText fit_text(const TextMetrics& metrics, const std::string& text, int pixel_size, float box_width);

}  // namespace poromina::engine
