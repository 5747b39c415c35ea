#include "platform/drivers/sdl/TextPainter.h"

#include <algorithm>

namespace poromina::drivers {
namespace {

// A text not drawn for this many frames gives its texture back.
constexpr std::uint64_t kKeepFrames = 120;
constexpr int kSmallestFont = 6;
constexpr int kLargestFont = 256;

}  // namespace

TextPainter::TextPainter(SDL_Renderer* renderer, FontFile font) : renderer_(renderer), font_(std::move(font)) {}

TextPainter::~TextPainter() {
  for (auto& [key, entry] : texts_) SDL_DestroyTexture(entry.picture.texture);
  for (auto& [size, f] : faces_) {
    if (f != nullptr) TTF_CloseFont(f);
  }
}

TTF_Font* TextPainter::face(int pixel_size) const {
  if (auto it = faces_.find(pixel_size); it != faces_.end()) return it->second;
  TTF_Font* f = TTF_OpenFontIndex(font_.path.c_str(), pixel_size, font_.index);
  if (f != nullptr) TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
  faces_[pixel_size] = f;
  return f;
}

const TextPicture* TextPainter::render(const std::string& text, int pixel_size, int wrap_width) {
  if (text.empty()) return nullptr;
  pixel_size = std::clamp(pixel_size, kSmallestFont, kLargestFont);
  Key key{text, pixel_size, std::max(0, wrap_width)};
  if (auto it = texts_.find(key); it != texts_.end()) {
    it->second.last_used = frame_;
    return &it->second.picture;
  }
  TTF_Font* f = face(pixel_size);
  if (f == nullptr) return nullptr;
  SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                        static_cast<Uint32>(std::max(0, wrap_width)));
  if (surface == nullptr) return nullptr;
  TextPicture picture;
  picture.texture = SDL_CreateTextureFromSurface(renderer_, surface);
  picture.width = surface->w;
  picture.height = surface->h;
  SDL_FreeSurface(surface);
  if (picture.texture == nullptr) return nullptr;
  SDL_SetTextureBlendMode(picture.texture, SDL_BLENDMODE_BLEND);
  return &texts_.emplace(std::move(key), Entry{picture, frame_}).first->second.picture;
}

float TextPainter::line_width(std::string_view text, int pixel_size) const {
  TTF_Font* f = face(std::clamp(pixel_size, kSmallestFont, kLargestFont));
  int w = 0;
  int h = 0;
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
    if (frame_ - it->second.last_used > kKeepFrames) {
      SDL_DestroyTexture(it->second.picture.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace poromina::drivers
