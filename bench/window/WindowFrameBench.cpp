// Frames of the game scene drawn in the window, as multiples of the least a
// frame can cost on the same renderer: one full-window texture copy and
// present, measured in the same run ("copies" counter). Renderers: SDL's
// software renderer at 540 x 960 on the dummy video driver, and the
// accelerated one where a display has one (Mesa's software GL under Xvfb).
// Beside them the same scene on the headless backend. Each reports frames
// per second, time per frame, and the process's peak resident memory so far.
//
//   build/release/bench/window/window_bench
//   Xvfb :22 -screen 0 1280x1024x24 & DISPLAY=:22 build/release/bench/window/window_bench

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchTime.h"
#include "platform/drivers/headless/HeadlessBackend.h"
#include "platform/drivers/sdl/SdlBackend.h"
#include "tests/support/WindowGameScene.h"

namespace poromina::bench {
namespace {

constexpr engine::ScreenSize kWindow{540, 960};

enum class Renderer { Software, Accelerated };

std::unique_ptr<drivers::SdlBackend> open_window(Renderer renderer, std::string* error) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (renderer == Renderer::Software) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  } else {
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  drivers::SdlOptions options;
  options.window = kWindow;
  options.software_renderer = renderer == Renderer::Software;
  options.accept_software_gl = true;
  auto window = drivers::SdlBackend::create(options, nullptr, error);
  if (window && renderer == Renderer::Accelerated && window->renderer_name() == "software") {
    *error = "the display has no accelerated renderer";
    return nullptr;
  }
  return window;
}

// One opaque full-window texture copy and present: what showing any frame costs.
class FullWindowCopy {
 public:
  explicit FullWindowCopy(drivers::SdlBackend& window) : renderer_(window.renderer()) {
    const engine::ScreenSize size = window.screen_size();
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, size.width, size.height);
    if (texture_ == nullptr) return;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000U | static_cast<std::uint32_t>(i * 2654435761U);
    SDL_UpdateTexture(texture_, nullptr, pixels.data(), size.width * 4);
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  }
  FullWindowCopy(const FullWindowCopy&) = delete;
  FullWindowCopy& operator=(const FullWindowCopy&) = delete;
  ~FullWindowCopy() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  }

  void once() {
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }
  // Seconds per copy over `copies`, after a few to warm up.
  double seconds(int copies) {
    if (texture_ == nullptr) return 0.0;
    for (int i = 0; i < 10; ++i) once();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < copies; ++i) once();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count() / copies;
  }

 private:
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};

// The least of a few tries: on a busy machine the floor is what the renderer
// can do, and frames are measured against it, never against a slowed copy.
double full_window_copy_seconds(drivers::SdlBackend& window) {
  FullWindowCopy copy(window);
  double least = copy.seconds(50);
  for (int i = 0; i < 4; ++i) least = std::min(least, copy.seconds(50));
  return least;
}

double peak_resident_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux reports kilobytes
}

void report(benchmark::State& state, double frame_seconds, double copy_seconds, std::size_t goblins) {
  state.counters["goblins"] = static_cast<double>(goblins);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MB"] = peak_resident_mb();
  if (copy_seconds > 0.0) {
    state.counters["copy_ms"] = copy_seconds * 1000.0;
    state.counters["copies"] = frame_seconds / copy_seconds;
  }
}

void BM_FullWindowCopy(benchmark::State& state, Renderer renderer) {
  std::string error;
  auto window = open_window(renderer, &error);
  if (!window) {
    state.SkipWithError(error.c_str());
    return;
  }
  FullWindowCopy copy(*window);
  for (auto _ : state) copy.once();
  state.SetLabel(window->renderer_name());
}

// Frames as the player's machine pays for them: the game's step and the
// drawing. `still`: nothing moves (the information panel open over a scene
// without goblins); otherwise `state.range(0)` goblins walk.
void measure_frames(benchmark::State& state, Renderer renderer, bool still) {
  std::string error;
  auto window = open_window(renderer, &error);
  if (!window) {
    state.SkipWithError(error.c_str());
    return;
  }
  const double copy_before = full_window_copy_seconds(*window);
  testing::WindowGameScene scene(*window, still ? 0 : static_cast<int>(state.range(0)));
  if (still) {
    scene.open_information("お知らせ");
    scene.step(180);
  }
  const drivers::PaintStats before = window->paint_stats();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) scene.step();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const double copy = std::min(copy_before, full_window_copy_seconds(*window));
  report(state, took.count() / static_cast<double>(state.iterations()), copy, scene.goblins());
  const drivers::PaintStats after = window->paint_stats();
  state.counters["painted_share"] = static_cast<double>(after.painted - before.painted) /
                                    static_cast<double>(std::max<std::uint64_t>(1, after.presented - before.presented));
  state.SetLabel(window->renderer_name());
}

void BM_GameSceneFrame(benchmark::State& state, Renderer renderer) { measure_frames(state, renderer, false); }
void BM_UnchangedFrame(benchmark::State& state, Renderer renderer) { measure_frames(state, renderer, true); }

void BM_Headless(benchmark::State& state) {
  drivers::HeadlessBackend backend(kWindow);
  testing::WindowGameScene scene(backend, static_cast<int>(state.range(0)));
  for (auto _ : state) scene.step();
  report(state, 0.0, 0.0, scene.goblins());
}

BENCHMARK(BM_Headless)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->MinTime(min_time(1.0));
BENCHMARK_CAPTURE(BM_FullWindowCopy, software, Renderer::Software)
    ->Unit(benchmark::kMillisecond)->MinTime(min_time(1.0))->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_GameSceneFrame, software, Renderer::Software)
    ->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->MinTime(min_time(2.0))->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_UnchangedFrame, software, Renderer::Software)
    ->Unit(benchmark::kMillisecond)->MinTime(min_time(1.0))->MeasureProcessCPUTime()->UseRealTime();

// Without a display there is no accelerated renderer to measure: its rows are
// left out rather than reported as errors (the test command's short run of
// every benchmark fails on an error, and it runs without a display).
[[maybe_unused]] const bool kAcceleratedRows = [] {
  if (std::getenv("DISPLAY") == nullptr) return false;
  benchmark::RegisterBenchmark("BM_FullWindowCopy/accelerated", BM_FullWindowCopy, Renderer::Accelerated)
      ->Unit(benchmark::kMillisecond)->MinTime(min_time(1.0))->MeasureProcessCPUTime()->UseRealTime();
  benchmark::RegisterBenchmark("BM_GameSceneFrame/accelerated", BM_GameSceneFrame, Renderer::Accelerated)
      ->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->MinTime(min_time(2.0))->MeasureProcessCPUTime()->UseRealTime();
  benchmark::RegisterBenchmark("BM_UnchangedFrame/accelerated", BM_UnchangedFrame, Renderer::Accelerated)
      ->Unit(benchmark::kMillisecond)->MinTime(min_time(1.0))->MeasureProcessCPUTime()->UseRealTime();
  return true;
}();

}  // namespace
}  // namespace poromina::bench
