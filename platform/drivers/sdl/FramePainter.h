#pragma once
// Paints one frame's draw list: the cameras' clear colours (the bars of a
// fixed-aspect camera show the colour of the camera behind it), the world's
// sprites inside the main camera's viewport, then the UI over the whole
// window, then open lists over everything.

#include <SDL.h>

#include "platform/drivers/sdl/SpriteBook.h"
#include "platform/drivers/sdl/TextPainter.h"
#include "platform/engine/Backend.h"

namespace poromina::drivers {

// Our pictures are drawn at 128 picture pixels a world unit.
inline constexpr float kArtPixelsPerUnit = 128.0f;

class FramePainter {
 public:
  FramePainter(SDL_Renderer* renderer, SpriteBook& sprites, TextPainter& texts);
  void paint(const engine::DrawList& frame, engine::ScreenSize screen);

 private:
  void clear_cameras(const engine::DrawList& frame);
  void paint_sprite(const engine::DrawItem& item);
  void paint_image(const engine::DrawItem& item);
  void paint_text(const engine::DrawItem& item);
  void paint_item(const engine::DrawItem& item);
  void stretch(const SpritePicture& picture, const SDL_FRect& to, bool flip);
  void set_clip(const engine::DrawShape& shape);
  SDL_FRect to_window(engine::Vec2 centre, engine::Vec2 size) const;

  SDL_Renderer* renderer_ = nullptr;
  SpriteBook& sprites_;
  TextPainter& texts_;
  engine::ScreenSize screen_{};
  engine::ScreenRect world_clip_{};
};

}  // namespace poromina::drivers
