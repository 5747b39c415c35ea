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

// What a text is for, which decides how it fits its rectangle. Texts of one
// role on one panel are drawn at one size.
enum class TextRole {
  Label,       // a title or a button's word: shrinks to fit its line, else wraps
  Body,        // a message: wraps at its size, never shrinks
  ListName,    // a name in a list row: shrinks to fit, one size for the whole list
  ListNumber,  // a number in a list row: the same
};

// No text a player reads is drawn smaller than this, in window pixels...
inline constexpr int kSmallestReadableText = 12;
// ...except on a window so small that its whole UI is tiny: a text is raised
// to the floor by at most half its size again, so it still fits its place.
int readable_size(float scaled_pixels);

// How a text is fitted into its rectangle: on its own lines at its size, or
// (not a body) shrunk to fit down to two thirds of it but not below the
// readable floor, or else wrapped at the width by the line-breaking rules.
struct FittedText {
  int pixel_size = 0;
  std::vector<std::string> lines;
  Vec2 extent{};
};
FittedText fit_text(const TextMetrics& metrics, const std::string& text, int pixel_size, float box_width,
                    TextRole role = TextRole::Label);
// The text cut to `box_width` at `pixel_size` with "…" at its end (one
// line: a name in a row, which has no room for a second).
std::string cut_to_fit(const TextMetrics& metrics, const std::string& text, int pixel_size, float box_width);
// The size fit_text would draw the text at.
int fitted_size(const TextMetrics& metrics, const std::string& text, int pixel_size, float box_width, TextRole role);

}  // namespace poromina::engine
