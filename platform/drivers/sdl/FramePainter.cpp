#include "platform/drivers/sdl/FramePainter.h"

#include <algorithm>
#include <cmath>

namespace poromina::drivers {
namespace {

Uint8 channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_Rect to_sdl(const engine::ScreenRect& r, int screen_height) {
  return SDL_Rect{static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(screen_height - r.y - r.height)),
                  static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
}

// A held button looks pushed in: darker and a little lower.
constexpr float kPressedShade = 0.78f;
constexpr float kPressedDrop = 3.0f;

}  // namespace

FramePainter::FramePainter(SDL_Renderer* renderer, SpriteBook& sprites, TextPainter& texts)
    : renderer_(renderer), sprites_(sprites), texts_(texts) {}

SDL_FRect FramePainter::to_window(engine::Vec2 centre, engine::Vec2 size) const {
  return SDL_FRect{centre.x - size.x / 2.0f, static_cast<float>(screen_.height) - centre.y - size.y / 2.0f, size.x,
                   size.y};
}

void FramePainter::paint(const engine::DrawList& frame, engine::ScreenSize screen) {
  screen_ = screen;
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  clear_cameras(frame);
  for (const auto& item : frame.items) {
    if (!item.shape.overlay) paint_item(item);
  }
  for (const auto& item : frame.items) {
    if (item.shape.overlay) paint_item(item);
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  texts_.end_frame();
  sprites_.end_frame();
}

void FramePainter::clear_cameras(const engine::DrawList& frame) {
  std::vector<engine::CameraView> cameras = frame.cameras;
  std::stable_sort(cameras.begin(), cameras.end(), [](const auto& a, const auto& b) { return a.depth < b.depth; });
  world_clip_ = {0.0f, 0.0f, static_cast<float>(screen_.width), static_cast<float>(screen_.height)};
  for (const auto& cam : cameras) {
    if (cam.main) world_clip_ = cam.viewport;
    if (!cam.clears) continue;
    const SDL_Rect r = to_sdl(cam.viewport, screen_.height);
    SDL_SetRenderDrawColor(renderer_, channel(cam.background.r), channel(cam.background.g),
                           channel(cam.background.b), 255);
    SDL_RenderFillRect(renderer_, &r);
  }
}

void FramePainter::set_clip(const engine::DrawShape& shape) {
  if (!shape.clipped) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  const SDL_Rect r = to_sdl(shape.clip, screen_.height);
  SDL_RenderSetClipRect(renderer_, &r);
}

void FramePainter::paint_item(const engine::DrawItem& item) {
  if (item.color.a <= 0.0f) return;
  switch (item.kind) {
    case engine::DrawItem::Kind::Sprite: {
      const SDL_Rect r = to_sdl(world_clip_, screen_.height);
      SDL_RenderSetClipRect(renderer_, &r);
      paint_sprite(item);
      break;
    }
    case engine::DrawItem::Kind::Image:
      set_clip(item.shape);
      paint_image(item);
      break;
    case engine::DrawItem::Kind::Text:
      set_clip(item.shape);
      paint_text(item);
      break;
  }
}

void FramePainter::paint_sprite(const engine::DrawItem& item) {
  const auto& s = item.shape;
  const SpritePicture* picture = sprites_.frame(item.content, s.animation, s.animation_progress, s.animation_loops);
  if (picture == nullptr) return;
  const float per_art_pixel = s.pixels_per_unit > 0.0f ? s.pixels_per_unit / kArtPixelsPerUnit : 1.0f;
  const engine::Vec2 size{static_cast<float>(picture->width) * std::fabs(s.scale.x) * per_art_pixel,
                          static_cast<float>(picture->height) * std::fabs(s.scale.y) * per_art_pixel};
  SDL_SetTextureColorMod(picture->texture, channel(item.color.r), channel(item.color.g), channel(item.color.b));
  SDL_SetTextureAlphaMod(picture->texture, channel(item.color.a));
  stretch(*picture, to_window(item.screen_position, size), s.scale.x < 0.0f);
}

void FramePainter::paint_image(const engine::DrawItem& item) {
  const SpritePicture* picture = item.picture ? sprites_.runtime(item.picture) : sprites_.picture(item.content);
  if (picture == nullptr || item.shape.size.x <= 0.0f || item.shape.size.y <= 0.0f) return;
  const float shade = item.shape.pressed ? kPressedShade : 1.0f;
  engine::Vec2 centre = item.screen_position;
  if (item.shape.pressed) centre.y -= kPressedDrop;
  SDL_FRect to = to_window(centre, item.shape.size);
  SDL_SetTextureColorMod(picture->texture, channel(item.color.r * shade), channel(item.color.g * shade),
                         channel(item.color.b * shade));
  SDL_SetTextureAlphaMod(picture->texture, channel(item.color.a));
  if (item.shape.fill_amount < 1.0f) {
    // A meter: the left part of the picture over the left part of the rectangle.
    const float fill = std::max(0.0f, item.shape.fill_amount);
    const SDL_Rect from{0, 0, static_cast<int>(std::lround(static_cast<float>(picture->width) * fill)), picture->height};
    to.w *= fill;
    SDL_RenderCopyF(renderer_, picture->texture, &from, &to);
    return;
  }
  stretch(*picture, to, false);
}

// Stretches the picture over the rectangle; a sliced picture keeps its
// border at picture size (smaller when the rectangle is) and stretches the middle.
void FramePainter::stretch(const SpritePicture& picture, const SDL_FRect& to, bool flip) {
  const SDL_RendererFlip f = flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
  if (picture.slice <= 0 || picture.width <= 2 * picture.slice || picture.height <= 2 * picture.slice) {
    SDL_RenderCopyExF(renderer_, picture.texture, nullptr, &to, 0.0, nullptr, f);
    return;
  }
  const int b = picture.slice;
  const float scale = std::min({1.0f, to.w / (2.0f * static_cast<float>(b)), to.h / (2.0f * static_cast<float>(b))});
  const float d = static_cast<float>(b) * scale;
  const int sx[4] = {0, b, picture.width - b, picture.width};
  const int sy[4] = {0, b, picture.height - b, picture.height};
  // Whole pixels, so that neighbouring pieces meet without a seam.
  const float dx[4] = {std::round(to.x), std::round(to.x + d), std::round(to.x + to.w - d), std::round(to.x + to.w)};
  const float dy[4] = {std::round(to.y), std::round(to.y + d), std::round(to.y + to.h - d), std::round(to.y + to.h)};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const SDL_Rect from{sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
      const SDL_FRect dst{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
      if (dst.w > 0.0f && dst.h > 0.0f) SDL_RenderCopyF(renderer_, picture.texture, &from, &dst);
    }
  }
}

void FramePainter::paint_text(const engine::DrawItem& item) {
  const auto& s = item.shape;
  // A text wider than its rectangle shrinks to fit on its lines, down to two
  // thirds of its size; past that it wraps at the rectangle's width.
  const int size = s.font_size > 0 ? s.font_size : 24;
  const TextPicture* text = nullptr;
  engine::Vec2 at = item.screen_position;
  if (s.keep_end) {
    // Typing: one line at its size, its end at the box's right edge once it is wider.
    text = texts_.render(item.content, size, 0);
    if (text != nullptr && static_cast<float>(text->width) > s.size.x) {
      at.x += (s.size.x - static_cast<float>(text->width)) / 2.0f;
    }
  }
  for (int tried = size; text == nullptr && tried >= size * 2 / 3 && tried >= 8; tried = tried * 9 / 10) {
    const TextPicture* line = texts_.render(item.content, tried, 0);
    if (line != nullptr && (s.size.x <= 0.0f || static_cast<float>(line->width) <= s.size.x)) {
      text = line;
      break;
    }
  }
  if (text == nullptr) text = texts_.render(item.content, size, static_cast<int>(s.size.x));
  if (text == nullptr) return;
  const float fade = 1.0f;
  if (s.pressed) at.y -= kPressedDrop;
  const SDL_FRect to = to_window(at, {static_cast<float>(text->width), static_cast<float>(text->height)});
  // Light text gets a soft shadow, so it reads over the bright map too.
  const float light = 0.3f * item.color.r + 0.59f * item.color.g + 0.11f * item.color.b;
  if (light > 0.7f) {
    const float offset = std::max(1.0f, static_cast<float>(size) / 16.0f);
    const SDL_FRect shadow{to.x + offset, to.y + offset, to.w, to.h};
    SDL_SetTextureColorMod(text->texture, 30, 30, 40);
    SDL_SetTextureAlphaMod(text->texture, channel(item.color.a * fade * 0.7f));
    SDL_RenderCopyF(renderer_, text->texture, nullptr, &shadow);
  }
  SDL_SetTextureColorMod(text->texture, channel(item.color.r), channel(item.color.g), channel(item.color.b));
  SDL_SetTextureAlphaMod(text->texture, channel(item.color.a * fade));
  SDL_RenderCopyF(renderer_, text->texture, nullptr, &to);
}

}  // namespace poromina::drivers
