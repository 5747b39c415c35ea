// The game scene's frame with 30, 300 and 3000 goblins, beside a plain loop
// that does only the goblins' own arithmetic on arrays: the step of a walk,
// its remaining distance, the drawing order, the animation clock and the
// idle check's timer and draw. Each run reports both per-frame times, their
// ratio and the heap allocations per frame once the scene runs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/BenchTime.h"
#include "bench/serverlink/CountingNew.h"
#include "platform/drivers/headless/HeadlessBackend.h"
#include "tests/support/WindowGameScene.h"

namespace poromina::bench {
namespace {

constexpr double kFrame = testing::WindowGameScene::kFrame;

// The scene as the app builds it, headless, with exactly `goblins` goblins.
class Scene {
 public:
  explicit Scene(int goblins) : scene_(backend_, goblins, engine::SystemLanguage::English) {}
  void step(int frames = 1) { scene_.step(frames); }
  std::size_t goblins() const { return scene_.goblins(); }

 private:
  drivers::HeadlessBackend backend_{engine::ScreenSize{1080, 1920}};
  testing::WindowGameScene scene_;
};

// The same per-goblin work on plain arrays.
class PlainGoblins {
 public:
  explicit PlainGoblins(int n)
      : x_(n), y_(n), dx_(n), dy_(n), distance_(n), order_(n), clip_time_(n), idle_timer_(n), walking_(n) {
    for (int i = 0; i < n; ++i) {
      x_[i] = -2.0f + 4.0f * static_cast<float>(i % 97) / 97.0f;
      y_[i] = -3.0f + 5.0f * static_cast<float>(i % 89) / 89.0f;
      idle_timer_[i] = 0.5f * static_cast<float>(i % 30) / 30.0f;
    }
  }

  void frame(float dt) {
    const float d = kSpeed * dt;
    for (std::size_t i = 0; i < x_.size(); ++i) {
      clip_time_[i] += dt;
      if (clip_time_[i] > 1.0f) clip_time_[i] -= 1.0f;
      idle_timer_[i] -= dt;
      if (idle_timer_[i] <= 0.0f) {
        idle_timer_[i] += 0.5f;
        if (!walking_[i] && next() % 100 >= 70) start_walk(i);
      }
      if (!walking_[i]) continue;
      const float s = distance_[i] > d ? d : distance_[i];
      x_[i] += dx_[i] * s;
      y_[i] += dy_[i] * s;
      distance_[i] -= s;
      order_[i] = static_cast<int>(std::fabs(y_[i] + kMapYMin) * 100.0f);
      if (distance_[i] <= 0.0f) walking_[i] = 0;
    }
  }

  int checksum() const {
    int sum = 0;
    for (int o : order_) sum += o;
    return sum;
  }

 private:
  static constexpr float kSpeed = 0.6f;
  static constexpr float kMapYMin = -3.4f;

  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  void start_walk(std::size_t i) {
    constexpr float k = 0.7071f;
    static constexpr float kDx[] = {0, 1, 0, -1, k, k, -k, -k};
    static constexpr float kDy[] = {1, 0, -1, 0, k, -k, -k, k};
    const std::uint32_t direction = next() % 8;
    dx_[i] = kDx[direction];
    dy_[i] = kDy[direction];
    distance_[i] = 0.5f + static_cast<float>(next() % 100) / 100.0f;
    walking_[i] = 1;
  }

  std::vector<float> x_, y_, dx_, dy_, distance_;
  std::vector<int> order_;
  std::vector<float> clip_time_, idle_timer_;
  std::vector<std::uint8_t> walking_;
  std::uint32_t state_ = 2463534242u;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_GameSceneFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Scene scene(n);
  PlainGoblins plain(n);
  std::uint64_t frames = 0;
  const std::uint64_t allocations_before = allocations_so_far();
  const auto scene_start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    scene.step();
    ++frames;
  }
  const double scene_seconds = seconds_since(scene_start);
  const std::uint64_t allocations = allocations_so_far() - allocations_before;

  // The plain loop, as many frames, after the timed part of the run.
  const auto plain_start = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; i < frames; ++i) {
    plain.frame(static_cast<float>(kFrame));
    benchmark::ClobberMemory();
  }
  const double plain_seconds = seconds_since(plain_start);
  benchmark::DoNotOptimize(plain.checksum());

  const double per_frame = static_cast<double>(frames);
  state.counters["goblins"] = static_cast<double>(scene.goblins());
  state.counters["scene_us"] = scene_seconds / per_frame * 1e6;
  state.counters["plain_us"] = plain_seconds / per_frame * 1e6;
  state.counters["ratio"] = plain_seconds > 0.0 ? scene_seconds / plain_seconds : 0.0;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / per_frame;
}

BENCHMARK(BM_GameSceneFrame)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond)->MinTime(min_time(0.5));

}  // namespace
}  // namespace poromina::bench
