// The game scene drawn in the window on the software renderer, compared
// pixel by pixel with pictures of the same frames drawn by the painter that
// re-rendered everything every frame. Drawing less must not change what the
// player sees. POROMINA_WRITE_PICTURES=1 writes the pictures afresh instead.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/drivers/sdl/SdlBackend.h"
#include "tests/support/WindowGameScene.h"

namespace poromina {
namespace {

namespace fs = std::filesystem;

struct Shot {
  const char* name;
  engine::ScreenSize window;
  bool panel;     // the information panel open over the scene
  int frames;     // drawn after the scene is set up
  bool textures;  // through the renderer's textures, as on a GL; else surfaces into the window's
};

constexpr Shot kShots[] = {
    {"tall_play", {270, 480}, false, 200, false},
    {"tall_play_later", {270, 480}, false, 260, false},
    {"square_play", {360, 360}, false, 200, false},
    {"wide_panel", {480, 270}, true, 200, false},
    {"tall_play", {270, 480}, false, 200, true},
    {"wide_panel", {480, 270}, true, 200, true},
};

struct Difference {
  double mean = 0.0;         // per channel, over the whole picture
  double far_share = 0.0;    // pixels with a channel off by more than kFar
  static constexpr int kFar = 48;
};

Difference compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  Difference d;
  const std::size_t pixels = a.size() / 4U;
  double total = 0.0;
  std::size_t far = 0;
  for (std::size_t p = 0; p < pixels; ++p) {
    int worst = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const int off = std::abs(static_cast<int>(a[p * 4 + c]) - static_cast<int>(b[p * 4 + c]));
      total += off;
      worst = std::max(worst, off);
    }
    if (worst > Difference::kFar) ++far;
  }
  d.mean = total / static_cast<double>(pixels * 3U);
  d.far_share = static_cast<double>(far) / static_cast<double>(pixels);
  return d;
}

bool read_png(const fs::path& file, std::vector<std::uint8_t>& rgba, int& w, int& h) {
  SDL_Surface* loaded = IMG_Load(file.string().c_str());
  if (loaded == nullptr) return false;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(loaded);
  if (s == nullptr) return false;
  w = s->w;
  h = s->h;
  rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4U);
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    std::copy(row, row + static_cast<std::ptrdiff_t>(w) * 4, rgba.begin() + static_cast<std::ptrdiff_t>(y) * w * 4);
  }
  SDL_FreeSurface(s);
  return true;
}

void write_png(const fs::path& file, std::vector<std::uint8_t>& rgba, int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ABGR8888);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(IMG_SavePNG(s, file.string().c_str()), 0) << SDL_GetError();
  SDL_FreeSurface(s);
}

class WindowPictureTest : public ::testing::TestWithParam<Shot> {};

TEST_P(WindowPictureTest, TheFrameLooksAsTheFullRedrawDrewIt) {
  const Shot& shot = GetParam();
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  drivers::SdlOptions options;
  options.window = shot.window;
  options.software_renderer = true;
  options.blit_surfaces = !shot.textures;
  std::string error;
  std::unique_ptr<drivers::SdlBackend> backend = drivers::SdlBackend::create(options, nullptr, &error);
  ASSERT_TRUE(backend) << error;
  testing::WindowGameScene scene(*backend, 30);
  if (shot.panel) scene.open_information("お知らせ: 今日は鬼が多い");
  scene.step(shot.frames);
  std::vector<std::uint8_t> drawn;
  int w = 0;
  int h = 0;
  ASSERT_TRUE(backend->read_pixels(drawn, w, h));
  const fs::path reference = fs::path(POROMINA_TEST_PICTURES) / (std::string(shot.name) + ".png");
  const char* write = std::getenv("POROMINA_WRITE_PICTURES");
  if (write != nullptr && std::string(write) == "1" && !shot.textures) {
    write_png(reference, drawn, w, h);
    GTEST_SKIP() << "wrote " << reference;
  }
  std::vector<std::uint8_t> expected;
  int ew = 0;
  int eh = 0;
  ASSERT_TRUE(read_png(reference, expected, ew, eh)) << reference;
  ASSERT_EQ(ew, w);
  ASSERT_EQ(eh, h);
  const Difference d = compare(drawn, expected);
  RecordProperty("mean_difference", std::to_string(d.mean));
  RecordProperty("far_share", std::to_string(d.far_share));
  // Pre-scaled pictures are filtered once instead of per frame: an edge may
  // round the other way, nothing more.
  EXPECT_LT(d.mean, 1.0) << shot.name;
  EXPECT_LT(d.far_share, 0.002) << shot.name;
  if (HasFailure()) {
    const fs::path seen = fs::path(::testing::TempDir()) / (std::string(shot.name) + "-drawn.png");
    write_png(seen, drawn, w, h);
    ADD_FAILURE() << "drawn frame written to " << seen << " (mean " << d.mean << ", far " << d.far_share << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowPictureTest, ::testing::ValuesIn(kShots),
                         [](const ::testing::TestParamInfo<Shot>& shot) {
                           return std::string(shot.param.name) + (shot.param.textures ? "_textures" : "");
                         });

}  // namespace
}  // namespace poromina
