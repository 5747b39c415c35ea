/*
 * Makes each picture once at the exact size, slicing and direction it is drawn in, and keeps the
 * result under the picture's id and that fit. get() answers from the map, or has scale() build a
 * surface and make() turn it into a texture or a surface with runs. end_frame() belongs after all
 * of a frame's get() calls: it drops what has gone undrawn too long, then the longest undrawn
 * while the total is over budget. Pictures fetched in the current frame survive it; older pointers
 * may not.
 */
#include "platform/drivers/sdl/ScaledTextures.h"

#include <algorithm>
#include <cstring>

namespace poromina::drivers {
namespace {

// A size not drawn for this many frames gives its texture back.
constexpr std::uint64_t kKeepFrames = 120;
// Sizes kept beyond this many windows' worth of pixels go, longest undrawn first.
constexpr std::size_t kKeptWindows = 2;
constexpr std::size_t kLeastBudget = std::size_t{16} << 20;

// A linear step samples two pixels a way: shrinking more than twice in one
// step skips pixels and leaves scattered dots. So the part is halved in
// linear steps (each a two-by-two average) until one last step is at most two.
SDL_Surface* halved_until_near(SDL_Surface* from, SDL_Rect* part, const SDL_Rect& place) {
  // Shrinking 100 to 10 goes 50, 25, 13 and leaves 13 to 10 for the caller. The caller frees the
  // returned surface; null means nothing was halved and the original still has to be read.
  SDL_Surface* owned = nullptr;
  while (part->w > 2 * place.w || part->h > 2 * place.h) {
    // Never below the final size, since one side may be done while the other still needs halving.
    const int w = std::max(place.w, (part->w + 1) / 2);
    const int h = std::max(place.h, (part->h + 1) / 2);
    // SDL_SoftStretchLinear works between surfaces of one 32-bit format, so each step takes its
    // source's.
    SDL_Surface* step = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, from->format->format);
    // Out of memory, the last finished step is used with the part that matches it: coarser, but
    // still a picture.
    if (step == nullptr) break;
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_SoftStretchLinear(from, part, step, nullptr);
    if (owned != nullptr) SDL_FreeSurface(owned);
    owned = step;
    from = step;
    *part = SDL_Rect{0, 0, w, h};
  }
  return owned;
}

// The same linear filter the renderer applies when it scales a copy itself.
void stretch(SDL_Surface* from, const SDL_Rect& part, SDL_Surface* to, const SDL_Rect& place) {
  // A sliced picture may have an empty border or middle; that part has nothing to copy.
  if (part.w <= 0 || part.h <= 0 || place.w <= 0 || place.h <= 0) return;
  SDL_Rect source = part;
  SDL_Rect target = place;
  SDL_Surface* reduced = halved_until_near(from, &source, place);
  if (reduced != nullptr) {
    from = reduced;
    // SDL gives a new surface with alpha the blending mode, and the blit below has to copy alpha
    // as it is instead of blending it.
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
  }
  if (source.w == place.w && source.h == place.h) {
    SDL_BlitSurface(from, &source, to, &target);
  } else {
    SDL_SoftStretchLinear(from, &source, to, &target);
  }
  if (reduced != nullptr) SDL_FreeSurface(reduced);
}

void mirror(SDL_Surface* s) {
  for (int y = 0; y < s->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
    std::reverse(row, row + s->w);
  }
}

}  // namespace

ScaledTextures::~ScaledTextures() {
  // SDL destroys a renderer's textures along with it, so this has to run while the renderer still
  // exists.
  for (auto& [key, entry] : textures_) free(entry.picture);
}

void ScaledTextures::free(ScaledPicture& picture) {
  if (picture.texture != nullptr) SDL_DestroyTexture(picture.texture);
  if (picture.surface != nullptr) SDL_FreeSurface(picture.surface);
  // The reset lets the runs go and clears both pointers, so freeing the same picture twice does
  // nothing.
  picture = ScaledPicture{};
}

const ScaledPicture* ScaledTextures::get(const SpritePicture& picture, const PictureFit& fit) {
  if (picture.pixels == nullptr || fit.width <= 0 || fit.height <= 0) return nullptr;
  const Key key{picture.id, fit};
  if (auto it = textures_.find(key); it != textures_.end()) {
    // Marks the picture as drawn in this frame, which keeps end_frame() from dropping it.
    it->second.last_used = frame_;
    return &it->second.picture;
  }
  SDL_Surface* drawn = scale(picture, fit);
  // A failure is not remembered, so the next call for this size tries again.
  if (drawn == nullptr) return nullptr;
  ScaledPicture made = make(drawn);
  if (made.texture == nullptr && made.surface == nullptr) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(fit.width) * static_cast<std::size_t>(fit.height) * 4U +
                            (made.runs != nullptr ? made.runs->bytes() : 0U);
  bytes_ += bytes;
  // Map entries do not move when others are added or erased, so the pointer holds until this entry
  // is dropped. The cache keeps ownership.
  return &textures_.emplace(key, Entry{std::move(made), frame_, bytes}).first->second.picture;
}

// Takes the surface.
ScaledPicture ScaledTextures::make(SDL_Surface* drawn) const {
  ScaledPicture made;
  if (!surfaces_) {
    made.texture = SDL_CreateTextureFromSurface(renderer_, drawn);
    // The texture has its own copy of the pixels, so the surface goes whether or not the texture
    // could be made.
    SDL_FreeSurface(drawn);
    if (made.texture != nullptr) SDL_SetTextureBlendMode(made.texture, SDL_BLENDMODE_BLEND);
    return made;
  }
  made.runs = AlphaRuns::make(drawn);
  // Kept beside the runs because tinted and faded copies are drawn from it; the runs are null for
  // a picture that is clear all over.
  made.surface = drawn;
  SDL_SetSurfaceBlendMode(made.surface, SDL_BLENDMODE_BLEND);
  return made;
}

SDL_Surface* ScaledTextures::scale(const SpritePicture& picture, const PictureFit& fit) const {
  SDL_Surface* drawn = SDL_CreateRGBSurfaceWithFormat(0, fit.width, fit.height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (drawn == nullptr) return nullptr;
  SDL_Surface* from = picture.pixels;
  SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
  // An inner right edge above 0 marks a sliced picture. With a slice of 8, a picture 32 wide drawn
  // 100 wide with inner edges at 8 and 92 keeps its 8-pixel borders, and the 16 columns between
  // them stretch to 84.
  if (fit.inner_right > 0) {
    const int b = picture.slice;
    const int sx[4] = {0, b, picture.width - b, picture.width};
    const int sy[4] = {0, b, picture.height - b, picture.height};
    const int dx[4] = {0, fit.inner_left, fit.inner_right, fit.width};
    const int dy[4] = {0, fit.inner_top, fit.inner_bottom, fit.height};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        stretch(from, {sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]}, drawn,
                {dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]});
      }
    }
  } else {
    // Held to the picture's width so that nothing is read past its right edge.
    const int columns = fit.source_width > 0 ? std::min(fit.source_width, picture.width) : picture.width;
    stretch(from, {0, 0, columns, picture.height}, drawn, {0, 0, fit.width, fit.height});
  }
  // Mirrored last, so a sliced picture's left and right borders change places as well.
  if (fit.flip) mirror(drawn);
  return drawn;
}

void ScaledTextures::drop(std::map<Key, Entry>::iterator it) {
  // Takes off exactly what get() added, so the total stays the sum of the entries.
  bytes_ -= it->second.bytes;
  free(it->second.picture);
  textures_.erase(it);
}

void ScaledTextures::end_frame(engine::ScreenSize screen) {
  for (auto it = textures_.begin(); it != textures_.end();) {
    // Taken first, because dropping the entry makes its own iterator invalid.
    auto next = std::next(it);
    // A picture last drawn in frame 10 goes at the end of frame 131, when the difference first
    // passes 120.
    if (frame_ - it->second.last_used > kKeepFrames) drop(it);
    it = next;
  }
  const std::size_t window = static_cast<std::size_t>(std::max(0, screen.width)) *
                             static_cast<std::size_t>(std::max(0, screen.height)) * 4U;
  // A 1280 by 720 window takes 3,686,400 bytes, and twice that is below the 16 MiB floor, so the
  // floor holds; at 2560 by 1440 two windows come to 29,491,200 and set the budget.
  const std::size_t budget = std::max(kLeastBudget, kKeptWindows * window);
  while (bytes_ > budget) {
    auto oldest = textures_.end();
    for (auto it = textures_.begin(); it != textures_.end(); ++it) {
      if (it->second.last_used == frame_) continue;
      if (oldest == textures_.end() || it->second.last_used < oldest->second.last_used) oldest = it;
    }
    // Everything left was drawn in this frame, so the total may stay over budget.
    if (oldest == textures_.end()) break;
    drop(oldest);
  }
  // Advanced last, so get() calls from here on count for the next frame.
  ++frame_;
}

}  // namespace poromina::drivers
