/*
 * Renders text through SDL_ttf and caches each result by text, size, wrap width and colour, as a
 * surface or a texture depending on how the painter was built. Fonts are opened on demand, one per
 * pixel size, and shared by drawing and measuring. Each end_frame() advances the clock that
 * render() stamps on entries, and frees those left unused too long.
 */
#include "platform/drivers/sdl/TextPainter.h"

#include <algorithm>

namespace poromina::drivers {
namespace {

// A text not drawn for this many frames gives its texture back.
constexpr std::uint64_t kKeepFrames = 120;
constexpr int kSmallestFont = 6;
constexpr int kLargestFont = 256;

}  // namespace

TextPainter::TextPainter(SDL_Renderer* renderer, FontFile font, bool surfaces)
    : renderer_(renderer), surfaces_(surfaces), font_(std::move(font)) {}

TextPainter::~TextPainter() {
  // Textures must go before their renderer and fonts before TTF_Quit(), so the painter has to be
  // destroyed ahead of both.
  for (auto& [key, entry] : texts_) free(entry.picture);
  for (auto& [size, f] : faces_) {
    if (f != nullptr) TTF_CloseFont(f);
  }
}

TTF_Font* TextPainter::face(int pixel_size) const {
  if (auto it = faces_.find(pixel_size); it != faces_.end()) return it->second;
  TTF_Font* f = TTF_OpenFontIndex(font_.path.c_str(), pixel_size, font_.index);
  if (f != nullptr) TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
  // A failed open is stored as null too, so that size is not tried again.
  faces_[pixel_size] = f;
  return f;
}

const TextPicture* TextPainter::render(const std::string& text, int pixel_size, int wrap_width, SDL_Color colour) {
  if (text.empty()) return nullptr;
  pixel_size = std::clamp(pixel_size, kSmallestFont, kLargestFont);
  // Alpha is left out of the key and the picture is made opaque, so the same text at different
  // opacities shares one entry. Red 255, green 128, blue 0 packs to 0xFF8000.
  colour.a = 255;
  const std::uint32_t rgb = (static_cast<std::uint32_t>(colour.r) << 16) | (static_cast<std::uint32_t>(colour.g) << 8) | colour.b;
  Key key{text, pixel_size, std::max(0, wrap_width), rgb};
  if (auto it = texts_.find(key); it != texts_.end()) {
    it->second.last_used = frame_;
    return &it->second.picture;
  }
  TTF_Font* f = face(pixel_size);
  if (f == nullptr) return nullptr;
  SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), colour,
                                                        static_cast<Uint32>(std::max(0, wrap_width)));
  if (surface == nullptr) return nullptr;
  TextPicture picture;
  picture.width = surface->w;
  picture.height = surface->h;
  picture.font_size = pixel_size;
  picture.wrap_width = std::max(0, wrap_width);
  if (surfaces_) {
    // Here the cache entry owns the surface; in the other branch it is freed once the texture has
    // been made from it.
    picture.surface = surface;
    SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_BLEND);
  } else {
    picture.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    SDL_FreeSurface(surface);
    if (picture.texture == nullptr) return nullptr;
    SDL_SetTextureBlendMode(picture.texture, SDL_BLENDMODE_BLEND);
  }
  return &texts_.emplace(std::move(key), Entry{picture, frame_}).first->second.picture;
}

void TextPainter::free(TextPicture& picture) {
  if (picture.texture != nullptr) SDL_DestroyTexture(picture.texture);
  if (picture.surface != nullptr) SDL_FreeSurface(picture.surface);
  picture = {};
}

float TextPainter::line_width(std::string_view text, int pixel_size) const {
  TTF_Font* f = face(std::clamp(pixel_size, kSmallestFont, kLargestFont));
  int w = 0;
  int h = 0;
  // Without a usable font or measurement the estimate stands in, using the size as asked for, not
  // the clamped one.
  if (f == nullptr || text.empty() || TTF_SizeUTF8(f, std::string(text).c_str(), &w, &h) != 0) {
    return engine::estimated_text_metrics().line_width(text, pixel_size);
  }
  return static_cast<float>(w);
}

float TextPainter::line_height(int pixel_size) const {
  TTF_Font* f = face(std::clamp(pixel_size, kSmallestFont, kLargestFont));
  return f != nullptr ? static_cast<float>(TTF_FontHeight(f)) : engine::estimated_text_metrics().line_height(pixel_size);
}

void TextPainter::end_frame() {
  ++frame_;
  for (auto it = texts_.begin(); it != texts_.end();) {
    // An entry last used at frame 10 survives frame 130, a gap of exactly 120, and is freed at
    // 131.
    if (frame_ - it->second.last_used > kKeepFrames) {
      free(it->second.picture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace poromina::drivers
