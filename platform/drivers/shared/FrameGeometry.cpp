/*
 * Turns engine values, with y running up and colours as floats, into the window's: y running down
 * from the top, and channels as bytes. The functions keep no state, so the result depends on the
 * arguments alone. Rectangles come out unrounded, rounded or truncated depending on the function,
 * and callers rely on which one they get.
 */
#include "platform/drivers/shared/FrameGeometry.h"

#include <algorithm>
#include <cmath>

#include "platform/drivers/shared/DrawRules.h"

namespace poromina::drivers {

std::uint8_t channel(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

Rgba rgba(const engine::Color& colour, float shade) {
  return {channel(colour.r * shade), channel(colour.g * shade), channel(colour.b * shade), channel(colour.a)};
}

// Kept unrounded. On a screen 600 high, a centre at y 100 with height 40 has its top at 600 - 100
// - 20 = 480.
WindowRect window_rect(engine::Vec2 centre, engine::Vec2 size, int screen_height) {
  return {centre.x - size.x / 2.0f, static_cast<float>(screen_height) - centre.y - size.y / 2.0f, size.x, size.y};
}

WindowRect window_rect(const engine::ScreenRect& r, int screen_height) {
  return {std::round(r.x), std::round(static_cast<float>(screen_height) - r.y - r.height), std::round(r.width),
          std::round(r.height)};
}

WindowRect whole(const WindowRect& r) {
  return {std::trunc(r.x), std::trunc(r.y), std::trunc(r.width), std::trunc(r.height)};
}

std::optional<SliceEdges> slice_edges(int width, int height, int slice, const WindowRect& to, float border_scale) {
  // The middle needs at least one picture pixel: with slice 28, a width of 56 is drawn whole and
  // 57 is sliced.
  if (slice <= 0 || width <= 2 * slice || height <= 2 * slice) return std::nullopt;
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float b = static_cast<float>(slice);
  const float d = slice_border(b * (border_scale > 0.0f ? border_scale : 1.0f), to.width, to.height);
  // Each inner edge is rounded once and shared by the pieces on both sides of it.
  return SliceEdges{
      {std::round(to.x), std::round(to.x + d), std::round(to.x + to.width - d), std::round(to.x + to.width)},
      {std::round(to.y), std::round(to.y + d), std::round(to.y + to.height - d), std::round(to.y + to.height)},
      {0.0f, b, w - b, w},
      {0.0f, b, h - b, h}};
}

WindowRect keep_aspect(int width, int height, const WindowRect& to) {
  if (width <= 0 || height <= 0 || to.width <= 0.0f || to.height <= 0.0f) return to;
  // The tighter side decides: 100x50 inside 200x200 scales by 2 to 200x100, with 50 left above and
  // below.
  const float scale = std::min(to.width / static_cast<float>(width), to.height / static_cast<float>(height));
  const float w = static_cast<float>(width) * scale;
  const float h = static_cast<float>(height) * scale;
  return {to.x + (to.width - w) / 2.0f, to.y + (to.height - h) / 2.0f, w, h};
}

TextStyle text_style(const engine::DrawItem& item) {
  TextStyle style;
  style.size = item.shape.font_size > 0 ? item.shape.font_size : kDefaultFontSize;
  style.colour = rgba(item.color);
  style.shadowed = casts_shadow(item.color);
  style.shadow_offset = shadow_offset(style.size);
  style.shadow = {kShadowRed, kShadowGreen, kShadowBlue, channel(item.color.a * kShadowAlpha)};
  return style;
}

engine::Vec2 text_anchor(const engine::DrawItem& item, std::optional<float> kept_width) {
  engine::Vec2 at = item.screen_position;
  // Box 100 and text 140: the centre moves 20 left, so the text's right half of 70 ends 50 right
  // of the box's centre, at its edge.
  if (kept_width && *kept_width > item.shape.size.x) at.x += (item.shape.size.x - *kept_width) / 2.0f;
  if (item.shape.pressed) at.y -= kPressedDrop;
  return at;
}

}  // namespace poromina::drivers
