#pragma once
// Paints one frame's draw list: the cameras' clear colours (the bars of a
// fixed-aspect camera show the colour of the camera behind it), the world's
// sprites inside the main camera's viewport, then the UI over the whole
// window, then open lists over everything.
//
// The list is first resolved (DrawListResolver) to whole-pixel operations on textures made at
// their drawn size (texts in their colour, pictures pre-scaled and
// mirrored), so a frame costs plain copies. A frame whose operations equal
// the last one's is not drawn at all, and the leading operations that have
// stayed the same for a while come from one texture (BaseLayer).

#include <SDL.h>

#include <vector>

#include "platform/drivers/sdl/BaseLayer.h"
#include "platform/drivers/sdl/DrawOp.h"
#include "platform/drivers/sdl/ScaledTextures.h"
#include "platform/engine/ui/TextSizes.h"
#include "platform/drivers/sdl/SpriteBook.h"
#include "platform/drivers/sdl/TextPainter.h"
#include "platform/drivers/shared/DrawListResolver.h"
#include "platform/engine/Backend.h"

namespace poromina::drivers {

class FramePainter {
 public:
  // `surfaces`: the software renderer's window, drawn by blitting surfaces
  // into the window's own (the text painter keeps surfaces too).
  FramePainter(SDL_Renderer* renderer, SpriteBook& sprites, TextPainter& texts, bool surfaces);
  // Draws the frame; false (and nothing drawn) when it would look as the
  // last one did, unless `again` (the window lost its picture, a capture).
  // `window`: the window's surface, when drawing surfaces.
  bool paint(const engine::DrawList& frame, engine::ScreenSize screen, bool again, SDL_Surface* window);
  std::size_t base_layer_builds() const { return base_.builds(); }

 private:
  friend class DrawListResolver<FramePainter>;
  void resolve(const engine::DrawList& frame);
  const SpritePicture* sprite_picture(const engine::DrawItem& item);
  const SpritePicture* image_picture(const engine::DrawItem& item);
  void clip_to(const WindowRect* clip);
  void add_fill(const WindowRect& to, Rgba colour);
  void add_picture(const SpritePicture& picture, const WindowRect& to, bool flip, Rgba colour, float border_scale);
  void add_meter(const SpritePicture& picture, int source_width, const WindowRect& at, Rgba colour);
  void add_text(const engine::DrawItem& item, const TextStyle& style);
  void add(DrawOp op);
  void add_scaled(const ScaledPicture* picture, SDL_Rect at, SDL_Color colour);
  void draw(SDL_Surface* window);
  void count_steady();

  SDL_Renderer* renderer_ = nullptr;
  SpriteBook& sprites_;
  TextPainter& texts_;
  engine::TextFitCache fits_{texts_};  // the lines of the texts drawn lately
  bool surfaces_ = false;
  ScaledTextures scaled_;
  BaseLayer base_;
  engine::ScreenSize screen_{};
  // The item being resolved is clipped to this (sprites: the world's viewport).
  bool clipped_ = false;
  SDL_Rect clip_{0, 0, 0, 0};
  std::vector<DrawOp> ops_;
  std::vector<DrawOp> last_ops_;
  // Frames each operation has been the same as in the frame before.
  std::vector<int> steady_;
  engine::ScreenSize last_screen_{};
};

}  // namespace poromina::drivers
