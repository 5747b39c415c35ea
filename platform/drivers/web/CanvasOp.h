#pragma once
// One call on the page's 2D canvas, resolved from the engine's draw list:
// an opaque fill, a part of a picture drawn over a rectangle (tinted, faded,
// mirrored), or one line of text. Canvas pixels from the top-left corner.
// Two frames with equal operations look the same.

#include <cstdint>
#include <string>

namespace poromina::drivers {

struct CanvasRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

struct CanvasColour {
  std::uint8_t r = 255;
  std::uint8_t g = 255;
  std::uint8_t b = 255;
  std::uint8_t a = 255;
  friend bool operator==(const CanvasColour&, const CanvasColour&) = default;
};

struct CanvasOp {
  enum class Kind { Fill, Picture, Text };
  Kind kind = Kind::Fill;
  CanvasRect to{};           // fill and picture: where; text: the line's centre top (x, y)
  CanvasColour colour{};     // fill: its colour; picture: tint and alpha; text: colour and alpha
  bool clipped = false;
  CanvasRect clip{};
  // Picture: the page's picture number and the part of it shown, in picture pixels.
  int picture = 0;
  CanvasRect from{};
  bool flip = false;  // mirrored left to right
  // Text: one line, centred on to.x, its top at to.y.
  std::string text;
  int font_size = 0;
  friend bool operator==(const CanvasOp&, const CanvasOp&) = default;
};

}  // namespace poromina::drivers
