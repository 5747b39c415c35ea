/*
 * Compares drawing operations and carries them out on one of two targets, an SDL renderer or a
 * surface. OpDrawer::draw() sets the clip first and then fills or copies; for a surface target the
 * second half is blit(). The drawer remembers the clip it last set, so nothing else should change
 * the target's clip while a drawer is alive.
 */
#include "platform/drivers/sdl/DrawOp.h"

namespace poromina::drivers {
namespace {

bool same(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool same(const SDL_Color& a, const SDL_Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

// The clip rectangle counts only when both are clipped, so a leftover value in an unclipped
// operation makes no difference. `runs` is not compared.
bool operator==(const DrawOp& a, const DrawOp& b) {
  return a.texture == b.texture && a.surface == b.surface && same(a.to, b.to) && a.clipped == b.clipped && (!a.clipped || same(a.clip, b.clip)) &&
         same(a.color, b.color);
}

// Only an unclipped fill qualifies, as a picture may have transparent pixels. The fill's alpha is
// ignored because fills are drawn opaque. A fill at -5, 0 of 810 by 600 covers an 800 by 600
// window, since -5 + 810 is 805.
bool DrawOp::covers(int width, int height) const {
  return texture == nullptr && surface == nullptr && !clipped && to.x <= 0 && to.y <= 0 && to.x + to.w >= width && to.y + to.h >= height;
}

OpDrawer::~OpDrawer() {
  if (target_ != nullptr) SDL_SetClipRect(target_, nullptr);
  if (renderer_ != nullptr) SDL_RenderSetClipRect(renderer_, nullptr);
}

void OpDrawer::set_clip(const DrawOp& op) {
  // The first call gets past this test even for an unclipped operation, because the target's clip
  // is not known yet.
  if (clip_known_ && clipped_ == op.clipped && (!op.clipped || same(clip_, op.clip))) return;
  if (target_ != nullptr) {
    SDL_SetClipRect(target_, op.clipped ? &op.clip : nullptr);
  } else {
    SDL_RenderSetClipRect(renderer_, op.clipped ? &op.clip : nullptr);
  }
  clip_known_ = true;
  clipped_ = op.clipped;
  clip_ = op.clip;
}

void OpDrawer::blit(const DrawOp& op) {
  if (op.surface == nullptr) {
    SDL_FillRect(target_, &op.to, SDL_MapRGB(target_->format, op.color.r, op.color.g, op.color.b));
    return;
  }
  if (op.runs != nullptr && AlphaRuns::fits(target_)) {
    op.runs->draw(target_, op.to.x, op.to.y);
    return;
  }
  // The modulation stays on the surface after the blit, and several operations may share one
  // surface, so it is set anew each time.
  SDL_SetSurfaceColorMod(op.surface, op.color.r, op.color.g, op.color.b);
  SDL_SetSurfaceAlphaMod(op.surface, op.color.a);
  SDL_Rect to = op.to;  // the blit writes back the part it drew
  SDL_BlitSurface(op.surface, nullptr, target_, &to);
}

void OpDrawer::draw(const DrawOp& op) {
  set_clip(op);
  if (target_ != nullptr) {
    blit(op);
    return;
  }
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
