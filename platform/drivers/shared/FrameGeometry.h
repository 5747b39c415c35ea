#pragma once
// The window-side numbers every window resolves a draw list into: rectangles
// in window pixels from the top-left corner (the engine's y runs up from the
// bottom), colour channels as bytes, the whole-pixel edges of a sliced
// picture's nine pieces, and the look of a text item.

#include <cstdint>
#include <optional>

#include "platform/engine/Backend.h"

namespace poromina::drivers {

struct WindowRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

struct Rgba {
  std::uint8_t r = 255;
  std::uint8_t g = 255;
  std::uint8_t b = 255;
  std::uint8_t a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

std::uint8_t channel(float v);
// The colour with its red, green and blue darkened by `shade`; alpha kept.
Rgba rgba(const engine::Color& colour, float shade = 1.0f);

// A rectangle of `size` centred on an engine point.
WindowRect window_rect(engine::Vec2 centre, engine::Vec2 size, int screen_height);
// An engine rectangle (a viewport, a clip), at whole pixels.
WindowRect window_rect(const engine::ScreenRect& r, int screen_height);
// Where a copy lands: the fraction dropped, as renderers place copies.
WindowRect whole(const WindowRect& r);

// A sliced picture's pieces over a rectangle: column edges xs, row edges ys
// in window pixels (whole, so neighbouring pieces meet without a seam), and
// the matching edges us, vs in picture pixels.
struct SliceEdges {
  float xs[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float ys[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float us[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float vs[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
// None when the picture is drawn whole: not sliced, or too small for its border.
// The border is `slice` picture pixels scaled by `border_scale` (the UI's
// pixels per canvas unit), so a frame has the same corners on every window.
std::optional<SliceEdges> slice_edges(int width, int height, int slice, const WindowRect& to, float border_scale = 1.0f);
// The largest rectangle of the picture's shape inside `to`, centred in it.
WindowRect keep_aspect(int width, int height, const WindowRect& to);

// How a text item looks: the pixel size asked for, its colour (alpha: the
// item's), and the shadow under light text.
struct TextStyle {
  int size = 0;
  Rgba colour{};
  bool shadowed = false;
  float shadow_offset = 0.0f;
  Rgba shadow{};
};
TextStyle text_style(const engine::DrawItem& item);
// Where a text is centred: a typing line (`kept_width`: its width) wider than
// its box keeps its end at the box's right edge; a held button's text drops.
engine::Vec2 text_anchor(const engine::DrawItem& item, std::optional<float> kept_width);

// The shadow first, then the text over it, as one picture of it would be.
// `pass(shadow, shift, colour)`.
template <class Pass>
void for_each_text_pass(const TextStyle& style, Pass&& pass) {
  if (style.shadowed) pass(true, style.shadow_offset, style.shadow);
  pass(false, 0.0f, style.colour);
}

}  // namespace poromina::drivers
