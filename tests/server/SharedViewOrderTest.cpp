// A view from the shared store may follow an older batch than the last one
// taken (Redis back after an outage writes the held batch first): the kills
// of the later batches still count, so the shown world never goes back.

#include <gtest/gtest.h>

#include <chrono>

#include "server/World.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;

TEST(SharedViewOrder, AViewAfterAnOlderBatchStillCountsTheLaterOnes) {
  test::FakeClock clock;
  WorldRules rules;
  rules.lap_population = {1000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000};
  rules.kills_per_second = 10'000;
  World world(rules, clock);
  world.expect_shared_views();
  const PlayerId p = world.login("key", "p");
  clock.advance(1s);
  struct Step {
    std::uint32_t kills;
    std::uint64_t through_batch;  // the view that follows; 0: none
    std::uint64_t store_population;
    std::int16_t store_lap;
    std::int16_t shown_lap;
    std::uint64_t shown_population;
  };
  // Batch 1: 300 kills, written. Batches 2 and 3 wait while Redis is away
  // (400 + 500, ending lap 1 here); then the store answers after batch 1
  // only, then after all three.
  const Step steps[] = {
      {300, 1, 700, 1, 1, 700},
      {400, 0, 0, 0, 1, 300},
      {500, 0, 0, 0, 2, 4800},
      {0, 1, 700, 1, 2, 4800},  // the held batch's view: 900 kills still count
      {0, 3, 4800, 2, 2, 4800},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE("after " + std::to_string(s.kills) + " kills, view through batch " + std::to_string(s.through_batch));
    if (s.kills > 0) {
      world.report_kills(p, s.kills, 13, 1);
      (void)world.take_pending_changes();
    }
    if (s.through_batch > 0) {
      SharedView view;
      view.through_batch = s.through_batch;
      view.counters = WorldCounters{s.store_lap, s.store_population};
      world.apply_shared(view);
    }
    EXPECT_EQ(world.standing(p).lap, s.shown_lap);
    EXPECT_EQ(world.standing(p).population, s.shown_population);
  }
}

}  // namespace
}  // namespace poromina::server
