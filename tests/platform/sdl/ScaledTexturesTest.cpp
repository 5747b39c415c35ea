// The window's sized pictures: a picture shrunk many times over is filtered
// (no scattered dots), and the sizes kept stay within their budget however
// many the frames asked for, keeping what the current frame draws.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/drivers/sdl/ScaledTextures.h"

namespace poromina::drivers {
namespace {

struct Picture {
  explicit Picture(int side) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
    // One-pixel black and white stripes: any shrink that skips pixels shows them.
    for (int y = 0; y < side; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch);
      for (int x = 0; x < side; ++x) row[x] = (x % 2 == 0) ? 0xFFFFFFFFU : 0xFF000000U;
    }
    picture.pixels = surface;
    picture.id = 1;
    picture.width = side;
    picture.height = side;
  }
  ~Picture() { SDL_FreeSurface(surface); }
  SDL_Surface* surface = nullptr;
  SpritePicture picture;
};

TEST(ScaledTextures, APictureShrunkManyTimesIsAveragedNotSampled) {
  Picture big(512);
  ScaledTextures sized(nullptr, true);
  PictureFit fit;
  fit.width = 37;
  fit.height = 37;
  const ScaledPicture* small = sized.get(big.picture, fit);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(small->surface, nullptr);
  // Every pixel is close to the stripes' grey, none black or white.
  for (int y = 0; y < 37; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(small->surface->pixels) +
                                                             y * small->surface->pitch);
    for (int x = 0; x < 37; ++x) {
      const int green = static_cast<int>((row[x] >> 8) & 0xFFU);
      EXPECT_NEAR(green, 128, 40) << x << "," << y;
    }
  }
}

TEST(ScaledTextures, KeptSizesStayWithinTheirBudgetAndTheFrameKeepsItsOwn) {
  Picture picture(256);
  ScaledTextures sized(nullptr, true);
  const engine::ScreenSize screen{200, 200};  // a small window: the least budget rules
  const std::size_t least_budget = std::size_t{16} << 20;
  std::vector<const ScaledPicture*> last;
  for (int frame = 0; frame < 60; ++frame) {
    PictureFit fit;
    fit.width = 600 + frame;  // a new size every frame, each about 1.4 MB
    fit.height = 600;
    last = {sized.get(picture.picture, fit)};
    ASSERT_NE(last.front(), nullptr);
    sized.end_frame(screen);
    EXPECT_LE(sized.bytes_kept(), least_budget + static_cast<std::size_t>(fit.width) * 600U * 8U);
  }
  // The size this frame drew is still there, unchanged.
  PictureFit fit;
  fit.width = 659;
  fit.height = 600;
  EXPECT_EQ(sized.get(picture.picture, fit), last.front());
}

}  // namespace
}  // namespace poromina::drivers
