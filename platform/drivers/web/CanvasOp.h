#pragma once
// One call on the page's 2D canvas, resolved from the engine's draw list:
// an opaque fill, a part of a picture drawn over a rectangle (tinted, faded,
// mirrored), or one line of text. Canvas pixels from the top-left corner.
// Two frames with equal operations look the same.

#include <string>

#include "platform/drivers/shared/FrameGeometry.h"

namespace poromina::drivers {

using CanvasRect = WindowRect;
using CanvasColour = Rgba;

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
