#pragma once
// Textures of the game's pictures at exactly the size they are drawn, made
// once per size (a new window size makes new ones) instead of scaling the
// picture on every frame. One not drawn for a while is let go.

#include <SDL.h>

#include <compare>
#include <cstdint>
#include <map>

#include "platform/drivers/sdl/SpriteBook.h"

namespace poromina::drivers {

// How a picture lies over its drawn rectangle.
struct PictureFit {
  int width = 0;   // drawn size in pixels
  int height = 0;
  int source_width = 0;  // picture columns shown from the left (a meter); 0: all
  bool flip = false;     // mirrored left to right
  // A sliced picture's middle, in drawn pixels from the left and top: the
  // border outside it keeps the picture's scale. All 0: not sliced.
  int inner_left = 0;
  int inner_right = 0;
  int inner_top = 0;
  int inner_bottom = 0;
  friend auto operator<=>(const PictureFit&, const PictureFit&) = default;
};

class ScaledTextures {
 public:
  explicit ScaledTextures(SDL_Renderer* renderer) : renderer_(renderer) {}
  ScaledTextures(const ScaledTextures&) = delete;
  ScaledTextures& operator=(const ScaledTextures&) = delete;
  ~ScaledTextures();

  // Null for an empty size or when the texture cannot be made.
  SDL_Texture* get(const SpritePicture& picture, const PictureFit& fit);
  void end_frame();

 private:
  struct Key {
    std::uint64_t picture = 0;
    PictureFit fit{};
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  struct Entry {
    SDL_Texture* texture = nullptr;
    std::uint64_t last_used = 0;
  };

  SDL_Texture* make(const SpritePicture& picture, const PictureFit& fit) const;

  SDL_Renderer* renderer_ = nullptr;
  std::map<Key, Entry> textures_;
  std::uint64_t frame_ = 0;
};

}  // namespace poromina::drivers
