#include "platform/drivers/sdl/FramePainter.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace poromina::drivers {
namespace {

Uint8 channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_Rect to_sdl(const engine::ScreenRect& r, int screen_height) {
  return SDL_Rect{static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(screen_height - r.y - r.height)),
                  static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
}

// The renderer places a copy at whole pixels by dropping the fraction.
SDL_Rect whole(const SDL_FRect& r) {
  return SDL_Rect{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w), static_cast<int>(r.h)};
}

bool visible(const SDL_Rect& r, const SDL_Rect* clip, engine::ScreenSize screen) {
  SDL_Rect shown{0, 0, screen.width, screen.height};
  if (clip != nullptr && SDL_IntersectRect(&shown, clip, &shown) == SDL_FALSE) return false;
  return SDL_HasIntersection(&r, &shown) == SDL_TRUE;
}

}  // namespace

FramePainter::FramePainter(SDL_Renderer* renderer, SpriteBook& sprites, TextPainter& texts, bool surfaces)
    : renderer_(renderer),
      sprites_(sprites),
      texts_(texts),
      surfaces_(surfaces),
      scaled_(renderer, surfaces),
      base_(renderer) {}

SDL_FRect FramePainter::to_window(engine::Vec2 centre, engine::Vec2 size) const {
  return SDL_FRect{centre.x - size.x / 2.0f, static_cast<float>(screen_.height) - centre.y - size.y / 2.0f, size.x,
                   size.y};
}

bool FramePainter::paint(const engine::DrawList& frame, engine::ScreenSize screen, bool again, SDL_Surface* window) {
  assert(surfaces_ == (window != nullptr));
  screen_ = screen;
  resolve(frame);
  const bool same_screen = screen.width == last_screen_.width && screen.height == last_screen_.height;
  const bool unchanged = same_screen && ops_ == last_ops_;
  if (!same_screen) last_ops_.clear();
  count_steady();
  std::swap(ops_, last_ops_);
  last_screen_ = screen;
  texts_.end_frame();
  sprites_.end_frame();
  scaled_.end_frame();
  if (unchanged && !again) return false;
  draw(window);
  return true;
}

void FramePainter::draw(SDL_Surface* window) {
  const std::vector<DrawOp>& ops = last_ops_;
  const std::size_t from_layer = base_.cover(ops, steady_, screen_, window);
  if (from_layer > 0) {
    base_.draw(window);
  } else if (window != nullptr) {
    SDL_SetClipRect(window, nullptr);
    SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));
  } else {
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  if (window != nullptr) {
    OpDrawer drawer(window);
    for (std::size_t i = from_layer; i < ops.size(); ++i) drawer.draw(ops[i]);
  } else {
    OpDrawer drawer(renderer_);
    for (std::size_t i = from_layer; i < ops.size(); ++i) drawer.draw(ops[i]);
  }
}

void FramePainter::count_steady() {
  steady_.resize(ops_.size(), 0);
  for (std::size_t i = 0; i < ops_.size(); ++i) {
    steady_[i] = i < last_ops_.size() && ops_[i] == last_ops_[i] ? steady_[i] + 1 : 0;
  }
}

void FramePainter::resolve(const engine::DrawList& frame) {
  ops_.clear();
  resolve_cameras(frame);
  for (const auto& item : frame.items) {
    if (!item.shape.overlay) resolve_item(item);
  }
  for (const auto& item : frame.items) {
    if (item.shape.overlay) resolve_item(item);
  }
}

void FramePainter::add(DrawOp op) {
  op.clipped = clipped_;
  op.clip = clip_;
  if (op.to.w <= 0 || op.to.h <= 0 || !visible(op.to, clipped_ ? &clip_ : nullptr, screen_)) return;
  ops_.push_back(op);
}

// A tinted or faded copy cannot use the run-length coded surface.
void FramePainter::add_scaled(const ScaledPicture* picture, SDL_Rect at, SDL_Color colour) {
  if (picture == nullptr) return;
  DrawOp op;
  op.to = at;
  op.color = colour;
  const bool plain = colour.r == 255 && colour.g == 255 && colour.b == 255 && colour.a == 255;
  op.texture = picture->texture;
  if (surfaces_) op.surface = plain ? picture->surface : picture->plain;
  if (surfaces_ && plain) op.runs = picture->runs.get();
  if (op.texture == nullptr && op.surface == nullptr) return;
  add(op);
}

void FramePainter::resolve_cameras(const engine::DrawList& frame) {
  clipped_ = false;
  for (const auto& cam : cameras_in_order(frame, screen_, &world_clip_)) {
    if (!cam.clears) continue;
    DrawOp fill;
    fill.to = to_sdl(cam.viewport, screen_.height);
    fill.color = {channel(cam.background.r), channel(cam.background.g), channel(cam.background.b), 255};
    add(fill);
  }
}

void FramePainter::resolve_item(const engine::DrawItem& item) {
  // Nothing of it would show.
  if (channel(item.color.a) == 0) return;
  if (item.kind == engine::DrawItem::Kind::Sprite) {
    clipped_ = true;
    clip_ = to_sdl(world_clip_, screen_.height);
    resolve_sprite(item);
    return;
  }
  clipped_ = item.shape.clipped;
  clip_ = clipped_ ? to_sdl(item.shape.clip, screen_.height) : SDL_Rect{0, 0, 0, 0};
  if (item.kind == engine::DrawItem::Kind::Image) {
    resolve_image(item);
  } else {
    resolve_text(item);
  }
}

void FramePainter::resolve_sprite(const engine::DrawItem& item) {
  const auto& s = item.shape;
  const SpritePicture* picture = sprites_.frame(item.content, s.animation, s.animation_progress, s.animation_loops);
  if (picture == nullptr) return;
  const engine::Vec2 size = sprite_size(picture->width, picture->height, s);
  const SDL_Color colour{channel(item.color.r), channel(item.color.g), channel(item.color.b), channel(item.color.a)};
  add_picture(*picture, to_window(item.screen_position, size), s.scale.x < 0.0f, colour);
}

void FramePainter::resolve_image(const engine::DrawItem& item) {
  const SpritePicture* picture = item.picture ? sprites_.runtime(item.picture) : sprites_.picture(item.content);
  if (picture == nullptr || item.shape.size.x <= 0.0f || item.shape.size.y <= 0.0f) return;
  const float shade = item.shape.pressed ? kPressedShade : 1.0f;
  engine::Vec2 centre = item.screen_position;
  if (item.shape.pressed) centre.y -= kPressedDrop;
  SDL_FRect to = to_window(centre, item.shape.size);
  const SDL_Color colour{channel(item.color.r * shade), channel(item.color.g * shade), channel(item.color.b * shade),
                         channel(item.color.a)};
  if (item.shape.fill_amount < 1.0f) {
    // A meter: the left part of the picture over the left part of the rectangle.
    const float fill = std::max(0.0f, item.shape.fill_amount);
    to.w *= fill;
    PictureFit fit;
    fit.source_width = static_cast<int>(std::lround(static_cast<float>(picture->width) * fill));
    const SDL_Rect at = whole(to);
    fit.width = at.w;
    fit.height = at.h;
    if (fit.source_width <= 0) return;
    add_scaled(scaled_.get(*picture, fit), at, colour);
    return;
  }
  add_picture(*picture, to, false, colour);
}

// The picture over the rectangle; a sliced picture keeps its border at
// picture size (smaller when the rectangle is) and stretches the middle.
void FramePainter::add_picture(const SpritePicture& picture, const SDL_FRect& to, bool flip, SDL_Color colour) {
  PictureFit fit;
  fit.flip = flip;
  SDL_Rect at{};
  if (picture.slice <= 0 || picture.width <= 2 * picture.slice || picture.height <= 2 * picture.slice) {
    at = whole(to);
  } else {
    const float b = static_cast<float>(picture.slice);
    const float d = slice_border(b, to.w, to.h);
    // Whole pixels, so that neighbouring pieces meet without a seam.
    const int left = static_cast<int>(std::round(to.x));
    const int top = static_cast<int>(std::round(to.y));
    at = {left, top, static_cast<int>(std::round(to.x + to.w)) - left, static_cast<int>(std::round(to.y + to.h)) - top};
    fit.inner_left = static_cast<int>(std::round(to.x + d)) - left;
    fit.inner_right = static_cast<int>(std::round(to.x + to.w - d)) - left;
    fit.inner_top = static_cast<int>(std::round(to.y + d)) - top;
    fit.inner_bottom = static_cast<int>(std::round(to.y + to.h - d)) - top;
  }
  fit.width = at.w;
  fit.height = at.h;
  if (at.w <= 0 || at.h <= 0) return;
  add_scaled(scaled_.get(picture, fit), at, colour);
}

void FramePainter::resolve_text(const engine::DrawItem& item) {
  const auto& s = item.shape;
  const SDL_Color colour{channel(item.color.r), channel(item.color.g), channel(item.color.b), 255};
  // A text wider than its rectangle shrinks to fit on its lines, down to two
  // thirds of its size; past that it wraps at the rectangle's width.
  const int size = s.font_size > 0 ? s.font_size : kDefaultFontSize;
  const TextPicture* text = nullptr;
  engine::Vec2 at = item.screen_position;
  if (s.keep_end) {
    // Typing: one line at its size, its end at the box's right edge once it is wider.
    text = texts_.render(item.content, size, 0, colour);
    if (text != nullptr && static_cast<float>(text->width) > s.size.x) {
      at.x += (s.size.x - static_cast<float>(text->width)) / 2.0f;
    }
  }
  for (int tried = size; text == nullptr && tried >= size * 2 / 3 && tried >= 8; tried = tried * 9 / 10) {
    const TextPicture* line = texts_.render(item.content, tried, 0, colour);
    if (line != nullptr && (s.size.x <= 0.0f || static_cast<float>(line->width) <= s.size.x)) {
      text = line;
      break;
    }
  }
  const int wrap = static_cast<int>(s.size.x);
  if (text == nullptr) text = texts_.render(item.content, size, wrap, colour);
  if (text == nullptr) return;
  if (s.pressed) at.y -= kPressedDrop;
  const SDL_FRect to = to_window(at, {static_cast<float>(text->width), static_cast<float>(text->height)});
  if (casts_shadow(item.color)) {
    const float offset = shadow_offset(size);
    const SDL_FRect shadow{to.x + offset, to.y + offset, to.w, to.h};
    // The same line, found again by its size, in the shadow's colour.
    const TextPicture* dark = texts_.render(item.content, text->font_size, text->wrap_width, SDL_Color{kShadowRed, kShadowGreen, kShadowBlue, 255});
    if (dark != nullptr) {
      add(DrawOp{dark->texture, dark->surface, nullptr, whole(shadow), {}, false, {255, 255, 255, channel(item.color.a * kShadowAlpha)}});
    }
  }
  add(DrawOp{text->texture, text->surface, nullptr, whole(to), {}, false, {255, 255, 255, channel(item.color.a)}});
}

}  // namespace poromina::drivers
