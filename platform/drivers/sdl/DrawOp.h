#pragma once
// One thing the window draws, resolved from the engine's draw list to
// whole pixels: a picture already at its drawn size copied 1:1 (a texture
// through the renderer, or on the software renderer a surface blitted
// straight into the window's), or an opaque fill. Two frames with equal
// operations look the same.

#include <SDL.h>

#include "platform/drivers/sdl/AlphaRuns.h"

#include <vector>

namespace poromina::drivers {

struct DrawOp {
  // Both null: `to` is filled with the colour, opaque.
  SDL_Texture* texture = nullptr;
  SDL_Surface* surface = nullptr;
  // The surface's pixels as runs, drawn instead of it into a window they fit.
  const AlphaRuns* runs = nullptr;
  SDL_Rect to{0, 0, 0, 0};         // window pixels from the top-left; the texture's own size
  SDL_Rect clip{0, 0, 0, 0};
  bool clipped = false;
  SDL_Color color{255, 255, 255, 255};  // a texture's tint and alpha; a fill's colour

  bool covers(int width, int height) const;
};

bool operator==(const DrawOp& a, const DrawOp& b);

// Draws operations in order through the renderer, or straight into a
// surface; the clip is set only when it changes.
class OpDrawer {
 public:
  explicit OpDrawer(SDL_Renderer* renderer) : renderer_(renderer) {}
  explicit OpDrawer(SDL_Surface* target) : target_(target) {}
  OpDrawer(const OpDrawer&) = delete;
  OpDrawer& operator=(const OpDrawer&) = delete;
  // Leaves the target unclipped.
  ~OpDrawer();
  void draw(const DrawOp& op);

 private:
  void set_clip(const DrawOp& op);
  void blit(const DrawOp& op);

  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* target_ = nullptr;
  bool clip_known_ = false;
  bool clipped_ = false;
  SDL_Rect clip_{0, 0, 0, 0};
};

}  // namespace poromina::drivers
