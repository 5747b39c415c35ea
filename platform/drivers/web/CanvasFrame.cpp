#include "platform/drivers/web/CanvasFrame.h"

#include <algorithm>
#include <cmath>

#include "platform/drivers/shared/DrawRules.h"

namespace poromina::drivers {
namespace {

std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Whole pixels, as the desktop window places its copies: the fraction dropped.
CanvasRect whole(const CanvasRect& r) {
  return {std::trunc(r.x), std::trunc(r.y), std::trunc(r.width), std::trunc(r.height)};
}

bool overlaps(const CanvasRect& a, const CanvasRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

constexpr CanvasColour kShadow{kShadowRed, kShadowGreen, kShadowBlue, 255};

}  // namespace

CanvasRect CanvasFrame::to_canvas(engine::Vec2 centre, engine::Vec2 size) const {
  return {centre.x - size.x / 2.0f, static_cast<float>(screen_.height) - centre.y - size.y / 2.0f, size.x, size.y};
}

CanvasRect CanvasFrame::to_canvas(const engine::ScreenRect& r) const {
  return {std::round(r.x), std::round(static_cast<float>(screen_.height) - r.y - r.height), std::round(r.width),
          std::round(r.height)};
}

const std::vector<CanvasOp>& CanvasFrame::resolve(const engine::DrawList& frame, engine::ScreenSize screen) {
  screen_ = screen;
  ops_.clear();
  resolve_cameras(frame);
  for (const auto& item : frame.items) {
    if (!item.shape.overlay) resolve_item(item);
  }
  for (const auto& item : frame.items) {
    if (item.shape.overlay) resolve_item(item);
  }
  return ops_;
}

void CanvasFrame::add(CanvasOp op) {
  op.clipped = clipped_;
  op.clip = clipped_ ? clip_ : CanvasRect{};
  CanvasRect shown{0.0f, 0.0f, static_cast<float>(screen_.width), static_cast<float>(screen_.height)};
  if (clipped_ && !overlaps(shown, clip_)) return;
  if (op.kind != CanvasOp::Kind::Text) {
    if (op.to.width <= 0.0f || op.to.height <= 0.0f) return;
    if (!overlaps(op.to, shown) || (clipped_ && !overlaps(op.to, clip_))) return;
  }
  ops_.push_back(std::move(op));
}

void CanvasFrame::resolve_cameras(const engine::DrawList& frame) {
  clipped_ = false;
  for (const auto& cam : cameras_in_order(frame, screen_, &world_clip_)) {
    if (!cam.clears) continue;
    CanvasOp fill;
    fill.kind = CanvasOp::Kind::Fill;
    fill.to = to_canvas(cam.viewport);
    fill.colour = {channel(cam.background.r), channel(cam.background.g), channel(cam.background.b), 255};
    add(fill);
  }
}

void CanvasFrame::resolve_item(const engine::DrawItem& item) {
  // Nothing of it would show.
  if (channel(item.color.a) == 0) return;
  if (item.kind == engine::DrawItem::Kind::Sprite) {
    clipped_ = true;
    clip_ = to_canvas(world_clip_);
    resolve_sprite(item);
    return;
  }
  clipped_ = item.shape.clipped;
  clip_ = clipped_ ? to_canvas(item.shape.clip) : CanvasRect{};
  if (item.kind == engine::DrawItem::Kind::Image) {
    resolve_image(item);
  } else {
    resolve_text(item);
  }
}

void CanvasFrame::resolve_sprite(const engine::DrawItem& item) {
  const auto& s = item.shape;
  const ShelfPicture* picture = pictures_.frame(item.content, s.animation, s.animation_progress, s.animation_loops);
  if (picture == nullptr) return;
  const engine::Vec2 size = sprite_size(picture->width, picture->height, s);
  const CanvasColour colour{channel(item.color.r), channel(item.color.g), channel(item.color.b), channel(item.color.a)};
  add_picture(*picture, to_canvas(item.screen_position, size), s.scale.x < 0.0f, colour);
}

void CanvasFrame::resolve_image(const engine::DrawItem& item) {
  const ShelfPicture* picture = item.picture ? pictures_.runtime(item.picture) : pictures_.picture(item.content);
  if (picture == nullptr || item.shape.size.x <= 0.0f || item.shape.size.y <= 0.0f) return;
  const float shade = item.shape.pressed ? kPressedShade : 1.0f;
  engine::Vec2 centre = item.screen_position;
  if (item.shape.pressed) centre.y -= kPressedDrop;
  CanvasRect to = to_canvas(centre, item.shape.size);
  const CanvasColour colour{channel(item.color.r * shade), channel(item.color.g * shade),
                            channel(item.color.b * shade), channel(item.color.a)};
  if (item.shape.fill_amount < 1.0f) {
    // A meter: the left part of the picture over the left part of the rectangle.
    const float fill = std::max(0.0f, item.shape.fill_amount);
    to.width *= fill;
    const float shown = std::round(static_cast<float>(picture->width) * fill);
    if (shown <= 0.0f) return;
    add_piece(*picture, {0.0f, 0.0f, shown, static_cast<float>(picture->height)}, whole(to), false, colour);
    return;
  }
  add_picture(*picture, to, false, colour);
}

// The picture over the rectangle; a sliced picture keeps its border at
// picture size (smaller when the rectangle is) and stretches the middle.
void CanvasFrame::add_picture(const ShelfPicture& picture, CanvasRect to, bool flip, CanvasColour colour) {
  const float w = static_cast<float>(picture.width);
  const float h = static_cast<float>(picture.height);
  if (picture.slice <= 0 || picture.width <= 2 * picture.slice || picture.height <= 2 * picture.slice) {
    add_piece(picture, {0.0f, 0.0f, w, h}, whole(to), flip, colour);
    return;
  }
  const float b = static_cast<float>(picture.slice);
  const float d = slice_border(b, to.width, to.height);
  // Whole pixels, so that neighbouring pieces meet without a seam.
  const float xs[4] = {std::round(to.x), std::round(to.x + d), std::round(to.x + to.width - d),
                       std::round(to.x + to.width)};
  const float ys[4] = {std::round(to.y), std::round(to.y + d), std::round(to.y + to.height - d),
                       std::round(to.y + to.height)};
  const float us[4] = {0.0f, b, w - b, w};
  const float vs[4] = {0.0f, b, h - b, h};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // A mirrored panel takes its pieces from the other side.
      const int source_col = flip ? 2 - col : col;
      const CanvasRect from{us[source_col], vs[row], us[source_col + 1] - us[source_col], vs[row + 1] - vs[row]};
      const CanvasRect piece{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]};
      add_piece(picture, from, piece, flip, colour);
    }
  }
}

void CanvasFrame::add_piece(const ShelfPicture& picture, CanvasRect from, CanvasRect to, bool flip,
                            CanvasColour colour) {
  if (from.width <= 0.0f || from.height <= 0.0f) return;
  CanvasOp op;
  op.kind = CanvasOp::Kind::Picture;
  op.picture = picture.id;
  op.from = from;
  op.to = to;
  op.flip = flip;
  op.colour = colour;
  add(std::move(op));
}

void CanvasFrame::add_line(const std::string& text, int font_size, float centre_x, float top, CanvasColour colour) {
  if (text.empty()) return;
  CanvasOp op;
  op.kind = CanvasOp::Kind::Text;
  op.text = text;
  op.font_size = font_size;
  op.to = {centre_x, top, 0.0f, 0.0f};
  op.colour = colour;
  add(std::move(op));
}

void CanvasFrame::resolve_text(const engine::DrawItem& item) {
  const auto& s = item.shape;
  if (item.content.empty()) return;
  const int size = s.font_size > 0 ? s.font_size : kDefaultFontSize;
  engine::FittedText fitted;
  engine::Vec2 at = item.screen_position;
  if (s.keep_end) {
    // Typing: one line at its size, its end at the box's right edge once it is wider.
    fitted.pixel_size = size;
    fitted.lines = {item.content};
    fitted.extent = {metrics_.line_width(item.content, size), metrics_.line_height(size)};
    if (fitted.extent.x > s.size.x) at.x += (s.size.x - fitted.extent.x) / 2.0f;
  } else {
    fitted = engine::fit_text(metrics_, item.content, size, s.size.x);
  }
  if (s.pressed) at.y -= kPressedDrop;
  const float line_height = metrics_.line_height(fitted.pixel_size);
  const float top = static_cast<float>(screen_.height) - at.y - fitted.extent.y / 2.0f;
  const CanvasColour colour{channel(item.color.r), channel(item.color.g), channel(item.color.b), channel(item.color.a)};
  const bool shadowed = casts_shadow(item.color);
  const float offset = shadow_offset(size);
  CanvasColour shadow = kShadow;
  shadow.a = channel(item.color.a * kShadowAlpha);
  // The whole shadow first, then the text over it, as one picture of it would be.
  for (const bool shade : {true, false}) {
    if (shade && !shadowed) continue;
    const float shift = shade ? offset : 0.0f;
    for (std::size_t i = 0; i < fitted.lines.size(); ++i) {
      const float line_top = std::trunc(top + line_height * static_cast<float>(i));
      add_line(fitted.lines[i], fitted.pixel_size, std::trunc(at.x) + shift, line_top + shift, shade ? shadow : colour);
    }
  }
}

}  // namespace poromina::drivers
