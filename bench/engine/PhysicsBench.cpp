// The engine's 2D physics with a map full of goblins: the touch test (point
// query) and the per-frame contact step, without triggers and with a burst of
// thunder strikes. Reports the time per call and the heap allocations per
// call once the colliders are in place.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/serverlink/CountingNew.h"
#include "platform/drivers/headless/HeadlessBackend.h"
#include "platform/engine/Engine.h"
#include "platform/engine/physics/BoxCollider2D.h"
#include "platform/engine/physics/CircleCollider2D.h"

namespace poromina::bench {
namespace {

// Goblin-sized boxes spread over a 6 x 5 map, and `strikes` trigger circles.
class Map {
 public:
  Map(int goblins, int strikes) : engine_({}, backend_, clock_) {
    for (int i = 0; i < goblins; ++i) {
      engine::GameObject& o = engine_.create_object("Goblin");
      o.set_local_position({engine_.random().range_float(-3.0f, 3.0f), engine_.random().range_float(-4.0f, 1.0f), 0});
      o.add_component<engine::BoxCollider2D>(engine::Vec2{0.8f, 0.9f});
    }
    for (int i = 0; i < strikes; ++i) {
      engine::GameObject& o = engine_.create_object("Thunder");
      o.set_tag("thunder");
      o.set_local_position({engine_.random().range_float(-3.0f, 3.0f), engine_.random().range_float(-4.0f, 1.0f), 0});
      o.add_component<engine::CircleCollider2D>(0.6f).set_trigger(true);
    }
  }
  engine::Engine& engine() { return engine_; }

 private:
  drivers::HeadlessBackend backend_{{1080, 1920}};
  engine::VirtualClock clock_;
  engine::Engine engine_;
};

void report_allocations(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs_per_call"] = benchmark::Counter(
      static_cast<double>(allocations_so_far() - before) / static_cast<double>(state.iterations()));
}

void BM_PointQuery(benchmark::State& state) {
  Map map(static_cast<int>(state.range(0)), 0);
  engine::Physics2D& physics = map.engine().physics();
  float x = -3.0f;
  const std::uint64_t before = allocations_so_far();
  for (auto _ : state) {
    x = x > 3.0f ? -3.0f : x + 0.013f;
    benchmark::DoNotOptimize(physics.overlap_point({x, -1.5f}));
  }
  report_allocations(state, before);
}
BENCHMARK(BM_PointQuery)->Arg(30)->Arg(300)->Arg(3000);

void BM_ContactStep(benchmark::State& state) {
  Map map(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  engine::Physics2D& physics = map.engine().physics();
  physics.step_contacts();  // the first step finds every overlap; the rest find none new
  const std::uint64_t before = allocations_so_far();
  for (auto _ : state) physics.step_contacts();
  report_allocations(state, before);
}
BENCHMARK(BM_ContactStep)->ArgsProduct({{30, 300, 3000}, {0, 8}});

}  // namespace
}  // namespace poromina::bench
