/*
 * Keeps a picture as the stretches of each row that are not clear, then blends those stretches
 * into a 32-bit surface. make() walks the rows once through add_row(), which fills one list of
 * pixels and one of runs; draw() clips each run and hands what is left to blend(). The runs are
 * stored from the top row down, and draw() relies on that order to stop early. Both forms of
 * blend() give the same pixels, so a change to the rounding in one has to be made in the other.
 */
#include "platform/drivers/sdl/AlphaRuns.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cassert>

namespace poromina::drivers {
namespace {

constexpr std::uint32_t kOpaque = 0xFF000000U;

std::uint32_t alpha_of(std::uint32_t pixel) { return pixel >> 24; }

// An opaque pixel weighs 256, so that it lands exactly: one loop for the
// whole run, without a copy call for every opaque piece of a row.
std::uint32_t weight_of(std::uint32_t pixel) {
  const std::uint32_t a = alpha_of(pixel);
  // With a weight of 255, a source of 200 over 10 would give (10 * 1 + 200 * 255) >> 8 = 199; with
  // 256 it gives 200.
  return a == 255 ? 256 : a;
}

std::uint32_t blend_one(std::uint32_t s, std::uint32_t d) {
  const std::uint32_t a = weight_of(s);
  std::uint32_t out = kOpaque;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t sc = (s >> shift) & 0xFFU;
    const std::uint32_t dc = (d >> shift) & 0xFFU;
    // A half-clear white over black, weight 128, gives (255 * 128) >> 8 = 127: the fraction is
    // dropped.
    out |= ((dc * (256U - a) + sc * a) >> 8) << shift;
  }
  return out;
}

#if defined(__SSE2__)
// Two pixels widened to 16 bits a channel: (d * (256 - a) + s * a) / 256,
// which cannot pass 16 bits.
__m128i blend_two(__m128i s, __m128i d) {
  // Alpha is the fourth 16-bit lane of each pixel; the two shuffles copy it over all four lanes,
  // so one multiply serves the whole pixel.
  __m128i a = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
  a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
  // An equal lane compares to all ones, which is -1, so subtracting it turns 255 into 256 and
  // leaves other alphas alone.
  a = _mm_sub_epi16(a, _mm_cmpeq_epi16(a, _mm_set1_epi16(255)));
  const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(256), a);
  // The largest sum is 255 * 256 = 65280, so the low halves of the products are enough; the shift
  // must be the unsigned one, since such sums have the top bit set.
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, rest), _mm_mullo_epi16(s, a)), 8);
}

void blend(const std::uint32_t* from, std::uint32_t* to, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
  int i = 0;
  // Runs start at any pixel, hence the unaligned loads. A run of 10 takes two steps here and
  // leaves two pixels to the loop below.
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
    const __m128i low = blend_two(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i high = blend_two(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_or_si128(_mm_packus_epi16(low, high), opaque));
  }
  for (; i < count; ++i) to[i] = blend_one(from[i], to[i]);
}
#else
// Without SSE2 (not x86): the same blend a pixel at a time.
void blend(const std::uint32_t* from, std::uint32_t* to, int count) {
  for (int i = 0; i < count; ++i) to[i] = blend_one(from[i], to[i]);
}
#endif

}  // namespace

std::unique_ptr<AlphaRuns> AlphaRuns::make(SDL_Surface* picture) {
  if (picture == nullptr || picture->format->format != SDL_PIXELFORMAT_ARGB8888 || picture->w <= 0 || picture->h <= 0) {
    return nullptr;
  }
  std::unique_ptr<AlphaRuns> runs(new AlphaRuns(picture->w, picture->h));
  if (SDL_MUSTLOCK(picture) && SDL_LockSurface(picture) != 0) return nullptr;
  for (int y = 0; y < picture->h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(picture->pixels) +
                                                             static_cast<std::ptrdiff_t>(y) * picture->pitch);
    runs->add_row(row, y);
  }
  if (SDL_MUSTLOCK(picture)) SDL_UnlockSurface(picture);
  // A picture that is clear all over has no runs and gives null, just as a wrong format does.
  if (runs->runs_.empty()) return nullptr;
  runs->pixels_.shrink_to_fit();
  runs->runs_.shrink_to_fit();
  return runs;
}

void AlphaRuns::add_row(const std::uint32_t* row, int y) {
  int x = 0;
  while (x < width_) {
    if (alpha_of(row[x]) == 0) {
      ++x;
      continue;
    }
    int end = x + 1;
    while (end < width_ && alpha_of(row[end]) != 0) ++end;
    // The offset is read before the pixels are appended. Alphas 0, 90, 255, 0, 40 give a run at 1
    // of length 2 and a run at 4 of length 1.
    runs_.push_back(Run{y, x, end - x, pixels_.size()});
    pixels_.insert(pixels_.end(), row + x, row + end);
    x = end;
  }
}

bool AlphaRuns::fits(const SDL_Surface* target) {
  if (target == nullptr) return false;
  const Uint32 f = target->format->format;
  // RGB888 is also 32 bits a pixel with the colours in the same places; its unused top byte
  // receives the 0xFF that blend() writes.
  return f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888;
}

void AlphaRuns::draw(SDL_Surface* target, int x, int y) const {
  assert(fits(target));
  // SDL keeps the clip rectangle inside the surface, so cutting to it also keeps every write
  // within the target's pixels.
  const SDL_Rect& clip = target->clip_rect;
  const int left = std::max(x, clip.x);
  const int right = std::min(x + width_, clip.x + clip.w);
  const int top = std::max(y, clip.y);
  const int bottom = std::min(y + height_, clip.y + clip.h);
  if (left >= right || top >= bottom) return;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  auto* base = static_cast<Uint8*>(target->pixels);
  for (const Run& run : runs_) {
    const int row = y + run.y;
    if (row < top) continue;
    if (row >= bottom) break;
    const int from = std::max(x + run.x, left);
    const int to = std::min(x + run.x + run.length, right);
    if (from >= to) continue;
    // Skips the pixels cut off on the left. With x = -3 and a run at 1, the run starts at -2; a
    // clip from 0 makes it start two pixels in.
    const std::uint32_t* source = pixels_.data() + run.offset + static_cast<std::size_t>(from - (x + run.x));
    auto* dest = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(row) * target->pitch) + from;
    blend(source, dest, to - from);
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
}

}  // namespace poromina::drivers
