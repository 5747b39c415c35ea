#pragma once
// Draws UI texts with one font that has Japanese glyphs: a face per pixel
// size, and each rendered text kept as a texture, in its colour, while
// frames still show it.

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/drivers/sdl/FontFinder.h"
#include "platform/engine/ui/TextMetrics.h"

namespace poromina::drivers {

struct TextPicture {
  SDL_Texture* texture = nullptr;  // or, for the software renderer's window, the surface
  SDL_Surface* surface = nullptr;
  int width = 0;
  int height = 0;
  int font_size = 0;   // as made, after the size was held to the font's range
  int wrap_width = 0;
};

class TextPainter final : public engine::TextMetrics {
 public:
  // `surfaces`: keep surfaces instead of textures.
  TextPainter(SDL_Renderer* renderer, FontFile font, bool surfaces);
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;
  ~TextPainter();

  // The text in `colour` (its alpha is left to the drawing), wrapped at
  // `wrap_width` pixels (0: only at line breaks). Null for an empty text or
  // a font that cannot be opened.
  const TextPicture* render(const std::string& text, int pixel_size, int wrap_width, SDL_Color colour);
  // Measured with the font the window draws with.
  float line_width(std::string_view text, int pixel_size) const override;
  float line_height(int pixel_size) const override;
  // Frees the texts no frame has drawn for a while.
  void end_frame();

 private:
  struct Entry {
    TextPicture picture;
    std::uint64_t last_used = 0;
  };
  using Key = std::tuple<std::string, int, int, std::uint32_t>;

  TTF_Font* face(int pixel_size) const;

  static void free(TextPicture& picture);

  SDL_Renderer* renderer_ = nullptr;
  bool surfaces_ = false;
  FontFile font_;
  mutable std::map<int, TTF_Font*> faces_;
  std::map<Key, Entry> texts_;
  std::uint64_t frame_ = 0;
};

}  // namespace poromina::drivers
