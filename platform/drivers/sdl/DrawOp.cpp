#include "platform/drivers/sdl/DrawOp.h"

namespace poromina::drivers {
namespace {

bool same(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool same(const SDL_Color& a, const SDL_Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

bool operator==(const DrawOp& a, const DrawOp& b) {
  return a.texture == b.texture && same(a.to, b.to) && a.clipped == b.clipped && (!a.clipped || same(a.clip, b.clip)) &&
         same(a.color, b.color);
}

bool DrawOp::covers(int width, int height) const {
  return texture == nullptr && !clipped && to.x <= 0 && to.y <= 0 && to.x + to.w >= width && to.y + to.h >= height;
}

void OpDrawer::set_clip(const DrawOp& op) {
  if (clip_known_ && clipped_ == op.clipped && (!op.clipped || same(clip_, op.clip))) return;
  SDL_RenderSetClipRect(renderer_, op.clipped ? &op.clip : nullptr);
  clip_known_ = true;
  clipped_ = op.clipped;
  clip_ = op.clip;
}

void OpDrawer::draw(const DrawOp& op) {
  set_clip(op);
  if (op.texture == nullptr) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, op.color.r, op.color.g, op.color.b, 255);
    SDL_RenderFillRect(renderer_, &op.to);
    return;
  }
  SDL_SetTextureColorMod(op.texture, op.color.r, op.color.g, op.color.b);
  SDL_SetTextureAlphaMod(op.texture, op.color.a);
  SDL_RenderCopy(renderer_, op.texture, nullptr, &op.to);
}

}  // namespace poromina::drivers
