#pragma once
// One thing the window draws, resolved from the engine's draw list to
// whole pixels: a texture already at its drawn size copied 1:1, or an
// opaque fill. Two frames with equal operations look the same.

#include <SDL.h>

#include <vector>

namespace poromina::drivers {

struct DrawOp {
  SDL_Texture* texture = nullptr;  // null: `to` is filled with the colour, opaque
  SDL_Rect to{0, 0, 0, 0};         // window pixels from the top-left; the texture's own size
  SDL_Rect clip{0, 0, 0, 0};
  bool clipped = false;
  SDL_Color color{255, 255, 255, 255};  // a texture's tint and alpha; a fill's colour

  bool covers(int width, int height) const;
};

bool operator==(const DrawOp& a, const DrawOp& b);

// Draws operations in order, setting the clip only when it changes.
class OpDrawer {
 public:
  explicit OpDrawer(SDL_Renderer* renderer) : renderer_(renderer) {}
  void draw(const DrawOp& op);
  // The renderer's clip was reset (another target, a clear).
  void forget_clip() { clip_known_ = false; }

 private:
  void set_clip(const DrawOp& op);

  SDL_Renderer* renderer_ = nullptr;
  bool clip_known_ = false;
  bool clipped_ = false;
  SDL_Rect clip_{0, 0, 0, 0};
};

}  // namespace poromina::drivers
