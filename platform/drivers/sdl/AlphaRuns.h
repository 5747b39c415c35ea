#pragma once
// A picture at its drawn size kept as runs of pixels per row, for drawing
// into the software renderer's window: transparent pixels are skipped, the
// rest of a row is blended four pixels at a time, opaque ones landing
// exactly. SDL's run-length blitter blends translucent pixels (soft edges,
// shadows) one by one, and they were most of a busy frame. The blend rounds
// as SDL's does: d + (s - d) * a / 256, dropping the fraction.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace poromina::drivers {

class AlphaRuns {
 public:
  // Null unless `picture` is ARGB8888 with something to draw.
  static std::unique_ptr<AlphaRuns> make(SDL_Surface* picture);
  // Whether `target`'s pixels are laid out as the picture's (the alpha byte
  // of the target is ignored: it is left opaque).
  static bool fits(const SDL_Surface* target);

  // What the runs hold, in bytes.
  std::size_t bytes() const { return pixels_.capacity() * sizeof(std::uint32_t) + runs_.capacity() * sizeof(Run); }

  // The picture with its top-left at `x`, `y`, inside the target's clip.
  void draw(SDL_Surface* target, int x, int y) const;

 private:
  struct Run {
    int y = 0;
    int x = 0;
    int length = 0;
    std::size_t offset = 0;  // its first pixel in pixels_
  };

  AlphaRuns(int width, int height) : width_(width), height_(height) {}
  void add_row(const std::uint32_t* row, int y);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;  // the runs' pixels only, one after another: nothing kept of clear ones
  std::vector<Run> runs_;              // by row, then left to right
};

}  // namespace poromina::drivers
