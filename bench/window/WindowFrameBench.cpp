// Frames of the game scene with 30 and 300 goblins drawn in the window on
// SDL's software renderer (540 x 960, SDL's dummy video driver when there is
// no display), beside the same scene on the headless backend in the same
// run. Each reports frames per second, wall and CPU time per frame, and the
// process's peak resident memory so far.
//
//   build/release/bench/window/window_bench

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/Scenes.h"
#include "gamescene/GameSceneScript.h"
#include "platform/drivers/headless/HeadlessBackend.h"
#include "platform/drivers/sdl/SdlBackend.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/MemoryPrefsStore.h"
#include "session/PersistedKeys.h"
#include "session/SingletonScript.h"

namespace poromina::bench {
namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr engine::ScreenSize kWindow{540, 960};

std::unique_ptr<engine::Backend> make_backend(bool window, std::string* error) {
  if (!window) return std::make_unique<drivers::HeadlessBackend>(kWindow);
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  drivers::SdlOptions options;
  options.window = kWindow;
  options.software_renderer = true;
  return drivers::SdlBackend::create(options, nullptr, error);
}

// The scene as the app builds it, with exactly `goblins` goblins, run until
// every goblin has started.
class Scene {
 public:
  Scene(engine::Backend& backend, int goblins) : engine_({engine::SystemLanguage::Japanese, 1, 60}, backend, clock_) {
    if (auto* window = dynamic_cast<drivers::SdlBackend*>(&backend)) window->attach(engine_);
    engine_.services().prefs = &plain_;
    engine_.services().masked_prefs = &masked_;
    engine_.services().monotonic_clock = &clock_;
    plain_.set_string(keys::kName, "Bench");
    plain_.set_int(keys::kPrefecture, 13);
    plain_.set_int(keys::kCountry, 1);
    for (const char* key : {keys::kTutorial1, keys::kTutorial8, keys::kTutorial9}) plain_.set_int(key, 1);
    app::register_scenes(engine_);
    SingletonScript::Instance(engine_);
    step();
    engine_.load_scene("gamescene");
    step(2);
    for (engine::GameObject* g : engine_.find_all_with_tag("Goblin")) engine_.destroy(*g);
    step();
    engine_.find("GameSceneObject")->get_component<GameSceneScript>()->enemy_generation(goblins);
    step(120);
  }

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock_.advance(kFrame);
      engine_.step();
    }
  }
  std::size_t goblins() const { return engine_.find_all_with_tag("Goblin").size(); }

 private:
  platform::MemoryPrefsStore plain_;
  platform::MemoryPrefsStore masked_;
  engine::VirtualClock clock_;
  engine::Engine engine_;
};

double peak_resident_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux reports kilobytes
}

void BM_GameSceneFrame(benchmark::State& state, bool window) {
  std::string error;
  std::unique_ptr<engine::Backend> backend = make_backend(window, &error);
  if (!backend) {
    state.SkipWithError(("no window: " + error).c_str());
    return;
  }
  Scene scene(*backend, static_cast<int>(state.range(0)));
  for (auto _ : state) scene.step();
  state.counters["goblins"] = static_cast<double>(scene.goblins());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MB"] = peak_resident_mb();
}

void BM_Headless(benchmark::State& state) { BM_GameSceneFrame(state, false); }
void BM_SoftwareWindow(benchmark::State& state) { BM_GameSceneFrame(state, true); }

BENCHMARK(BM_Headless)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SoftwareWindow)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace poromina::bench
