#include "platform/drivers/sdl/BaseLayer.h"

#include <algorithm>
#include <cassert>

namespace poromina::drivers {

BaseLayer::~BaseLayer() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
}

std::size_t BaseLayer::cover(const std::vector<DrawOp>& ops, const std::vector<int>& steady, engine::ScreenSize screen) {
  assert(steady.size() == ops.size());
  std::size_t count = 0;
  if (!ops.empty() && ops.front().covers(screen.width, screen.height)) {
    while (count < ops.size() && steady[count] >= kSteadyFrames) ++count;
  }
  // One piece alone is drawn as cheaply as the layer would be.
  if (count < 2) {
    shown_.clear();
    return 0;
  }
  const bool same = size_.width == screen.width && size_.height == screen.height && shown_.size() == count &&
                    std::equal(shown_.begin(), shown_.end(), ops.begin());
  if (!same && !build(ops, count, screen)) return 0;
  return count;
}

bool BaseLayer::build(const std::vector<DrawOp>& ops, std::size_t count, engine::ScreenSize screen) {
  shown_.clear();
  if (texture_ == nullptr || size_.width != screen.width || size_.height != screen.height) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, screen.width,
                                 screen.height);
    size_ = screen;
    if (texture_ == nullptr) return false;
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  }
  if (SDL_SetRenderTarget(renderer_, texture_) != 0) return false;
  OpDrawer drawer(renderer_);
  for (std::size_t i = 0; i < count; ++i) drawer.draw(ops[i]);
  SDL_SetRenderTarget(renderer_, nullptr);
  shown_.assign(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(count));
  ++builds_;
  return true;
}

void BaseLayer::draw() {
  assert(texture_ != nullptr && !shown_.empty());
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
}

}  // namespace poromina::drivers
