#pragma once
// The bottom of the frame that has not changed for a while (the cameras'
// colours, the map) drawn once into a texture (or, for the software
// renderer's window, a surface) of the window's size; a frame then starts
// with one copy of it instead of drawing those pieces again.

#include <SDL.h>

#include <cstddef>
#include <vector>

#include "platform/drivers/sdl/DrawOp.h"
#include "platform/engine/Math.h"

namespace poromina::drivers {

class BaseLayer {
 public:
  explicit BaseLayer(SDL_Renderer* renderer) : renderer_(renderer) {}
  BaseLayer(const BaseLayer&) = delete;
  BaseLayer& operator=(const BaseLayer&) = delete;
  ~BaseLayer();

  // How many of the frame's leading operations the layer shows: those
  // unchanged for `kSteadyFrames` frames (`steady` counts them), when the
  // first fills the whole window. Rebuilt when they are not the ones it holds.
  // `window`: the software renderer's window surface the layer is copied
  // into; null to copy through the renderer.
  std::size_t cover(const std::vector<DrawOp>& ops, const std::vector<int>& steady, engine::ScreenSize screen,
                    SDL_Surface* window);
  // Copies the layer onto the window; only after cover() said it shows something.
  void draw(SDL_Surface* window);
  std::size_t builds() const { return builds_; }

  static constexpr int kSteadyFrames = 30;

 private:
  bool build(const std::vector<DrawOp>& ops, std::size_t count, engine::ScreenSize screen, SDL_Surface* window);
  bool make_room(engine::ScreenSize screen, SDL_Surface* window);
  void release();

  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  engine::ScreenSize size_{};
  std::vector<DrawOp> shown_;
  std::size_t builds_ = 0;
};

}  // namespace poromina::drivers
