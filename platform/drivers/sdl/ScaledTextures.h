#pragma once
// The game's pictures at exactly the size they are drawn, made once per
// size (a new window size makes new ones) instead of scaling the picture on
// every frame: as textures for the renderer, or as surfaces for the software
// renderer's window. One not drawn for a while is let go.

#include <SDL.h>

#include <compare>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/engine/Backend.h"

#include "platform/drivers/sdl/AlphaRuns.h"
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

// A picture at its drawn size: a texture, or a surface for tinted or faded
// drawing (and for a window of another pixel layout) with its runs for
// untinted drawing into the window. One copy of the pixels besides the
// runs, which keep only the pixels that show: a window's worth of sized
// pictures must not cost several times its size.
struct ScaledPicture {
  SDL_Texture* texture = nullptr;
  SDL_Surface* surface = nullptr;
  std::unique_ptr<AlphaRuns> runs;
};

class ScaledTextures {
 public:
  // `surfaces`: make surfaces instead of textures.
  ScaledTextures(SDL_Renderer* renderer, bool surfaces) : renderer_(renderer), surfaces_(surfaces) {}
  ScaledTextures(const ScaledTextures&) = delete;
  ScaledTextures& operator=(const ScaledTextures&) = delete;
  ~ScaledTextures();

  // Null for an empty size or when the picture cannot be made.
  const ScaledPicture* get(const SpritePicture& picture, const PictureFit& fit);
  // Lets go of sizes not drawn for a while, and of the longest undrawn ones
  // while all kept sizes together hold more than a few windows' worth of
  // pixels of `screen` (what this frame drew is always kept).
  void end_frame(engine::ScreenSize screen);
  std::size_t bytes_kept() const { return bytes_; }

 private:
  struct Key {
    std::uint64_t picture = 0;
    PictureFit fit{};
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  struct Entry {
    ScaledPicture picture;
    std::uint64_t last_used = 0;
    std::size_t bytes = 0;
  };
  void drop(std::map<Key, Entry>::iterator it);

  SDL_Surface* scale(const SpritePicture& picture, const PictureFit& fit) const;
  ScaledPicture make(SDL_Surface* drawn) const;
  static void free(ScaledPicture& picture);

  SDL_Renderer* renderer_ = nullptr;
  bool surfaces_ = false;
  std::map<Key, Entry> textures_;
  std::uint64_t frame_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace poromina::drivers
