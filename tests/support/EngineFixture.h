#pragma once
// An engine on the headless backend and the virtual clock, one frame = 1/60 s.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drivers/headless/HeadlessBackend.h"
#include "platform/engine/Engine.h"

namespace poromina::testing {

class EngineFixture : public ::testing::Test {
 protected:
  explicit EngineFixture(engine::EngineConfig config = {}) : engine(config, backend, clock) {
    engine.trace().capture_in_memory(true);
    // Frames on the virtual clock outrun real time; the speed-hack detector
    // must hold game time against the same clock.
    engine.services().monotonic_clock = &clock;
  }

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock.advance(1.0 / 60.0);
      engine.step();
    }
  }

  // Runs frames until `done` holds or `seconds` of clock have passed.
  template <class Pred>
  bool step_until(Pred done, double seconds = 5.0) {
    const double end = clock.now() + seconds;
    while (!done()) {
      if (clock.now() >= end) return false;
      step();
    }
    return true;
  }

  std::vector<engine::Trace::Json> events(std::string_view name) const {
    std::vector<engine::Trace::Json> out;
    for (const auto& e : const_cast<engine::Engine&>(engine).trace().captured()) {
      if (e["event"] == name) out.push_back(e);
    }
    return out;
  }

  // Declared before the engine: components may write to it until the engine is gone.
  std::vector<std::string> journal;
  drivers::HeadlessBackend backend{{720, 1280}};
  engine::VirtualClock clock;
  engine::Engine engine;
};

}  // namespace poromina::testing
