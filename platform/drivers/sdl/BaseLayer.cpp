/*
 * Keeps the bottom operations of the frame in one picture and copies that picture to the window.
 * cover() decides how many leading operations the picture may stand for and rebuilds it through
 * build() and make_room() when its contents differ; draw() then copies it. Either texture_ or
 * surface_ backs the layer, depending on whether a window surface is passed, and shown_ records
 * the operations it holds. An empty shown_ means the layer holds nothing usable, so cover() must
 * have returned more than zero before draw() runs.
 */
#include "platform/drivers/sdl/BaseLayer.h"

#include <algorithm>
#include <cassert>

namespace poromina::drivers {

BaseLayer::~BaseLayer() { release(); }

void BaseLayer::release() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (surface_ != nullptr) SDL_FreeSurface(surface_);
  texture_ = nullptr;
  surface_ = nullptr;
  shown_.clear();
}

std::size_t BaseLayer::cover(const std::vector<DrawOp>& ops, const std::vector<int>& steady, engine::ScreenSize screen,
                             SDL_Surface* window) {
  assert(steady.size() == ops.size());
  std::size_t count = 0;
  // Counting starts only above a first operation that fills the window, since the layer overwrites
  // everything beneath it. With steady counts 45, 31, 30, 12 the result is 3: the run stops at the
  // first count below 30.
  if (!ops.empty() && ops.front().covers(screen.width, screen.height)) {
    while (count < ops.size() && steady[count] >= kSteadyFrames) ++count;
  }
  // One piece alone is drawn as cheaply as the layer would be.
  if (count < 2) {
    // The texture or surface itself stays allocated, so a later build at the same size can reuse
    // it.
    shown_.clear();
    return 0;
  }
  const bool same = size_.width == screen.width && size_.height == screen.height && shown_.size() == count &&
                    std::equal(shown_.begin(), shown_.end(), ops.begin());
  if (!same && !build(ops, count, screen, window)) return 0;
  return count;
}

// A layer of the window's size and, in a surface, of the window's own pixel
// format, so that copying it is a plain copy.
bool BaseLayer::make_room(engine::ScreenSize screen, SDL_Surface* window) {
  const bool fits = size_.width == screen.width && size_.height == screen.height &&
                    (window != nullptr ? surface_ != nullptr && surface_->format->format == window->format->format
                                       : texture_ != nullptr);
  if (fits) return true;
  release();
  size_ = screen;
  if (window != nullptr) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, screen.width, screen.height, 32, window->format->format);
    // No blending: the copy replaces the window's pixels whatever the layer's alpha holds.
    if (surface_ != nullptr) SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_NONE);
    return surface_ != nullptr;
  }
  texture_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, screen.width, screen.height);
  if (texture_ != nullptr) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  return texture_ != nullptr;
}

bool BaseLayer::build(const std::vector<DrawOp>& ops, std::size_t count, engine::ScreenSize screen,
                      SDL_Surface* window) {
  // Emptied first and filled only at the end, so a build that fails leaves nothing for cover() to
  // match and the next call tries again. The old pixels need no clearing, because the first
  // operation fills the whole layer.
  shown_.clear();
  if (!make_room(screen, window)) return false;
  if (surface_ != nullptr) {
    OpDrawer drawer(surface_);
    for (std::size_t i = 0; i < count; ++i) drawer.draw(ops[i]);
  } else {
    if (SDL_SetRenderTarget(renderer_, texture_) != 0) return false;
    {
      // The inner scope ends the drawer, and with it its clip, while the texture is still the
      // render target.
      OpDrawer drawer(renderer_);
      for (std::size_t i = 0; i < count; ++i) drawer.draw(ops[i]);
    }
    SDL_SetRenderTarget(renderer_, nullptr);
  }
  shown_.assign(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(count));
  ++builds_;
  return true;
}

void BaseLayer::draw(SDL_Surface* window) {
  assert(!shown_.empty());
  if (window != nullptr) {
    assert(surface_ != nullptr);
    SDL_SetClipRect(window, nullptr);
    SDL_BlitSurface(surface_, nullptr, window, nullptr);
    return;
  }
  assert(texture_ != nullptr);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
}

}  // namespace poromina::drivers
