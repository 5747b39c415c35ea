#include "platform/anticheat/SpeedHackDetector.h"

#include <time.h>

#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"

namespace poromina::anticheat {

double boot_clock_seconds() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SpeedHackDetector::set_clocks(TimeSource game_clock, TimeSource independent_clock) {
  game_clock_ = std::move(game_clock);
  independent_clock_ = std::move(independent_clock);
}

double SpeedHackDetector::game_now() const {
  if (game_clock_) return game_clock_();
  return static_cast<double>(engine().time());
}

double SpeedHackDetector::independent_now() const {
  if (independent_clock_) return independent_clock_();
  if (const engine::Clock* clock = engine().services().monotonic_clock) return clock->now();
  return boot_clock_seconds();
}

void SpeedHackDetector::start_detection(Callback on_detected) {
  on_detected_ = std::move(on_detected);
  running_ = true;
  detected_ = false;
  checks_over_ = 0;
  window_game_start_ = game_now();
  window_real_start_ = independent_now();
}

void SpeedHackDetector::stop_detection() { running_ = false; }

void SpeedHackDetector::update() { poll(); }

void SpeedHackDetector::poll() {
  if (!running_ || detected_) return;
  const double real_now = independent_now();
  const double real_delta = real_now - window_real_start_;
  if (real_delta < options_.check_interval) return;
  const double game = game_now();
  check_window(game - window_game_start_, real_delta);
  window_game_start_ = game;
  window_real_start_ = real_now;
}

// A single slow frame cannot push game time ahead of real time, since the
// engine's frame time comes from its own clock; only a clock that runs fast
// for several checks in a row does.
void SpeedHackDetector::check_window(double game_delta, double real_delta) {
  if (game_delta <= real_delta * (1.0 + options_.tolerance)) {
    checks_over_ = 0;
    return;
  }
  if (++checks_over_ < options_.checks_to_report) return;
  detected_ = true;
  running_ = false;
  // The callback may start the detector again, replacing itself.
  const Callback report = on_detected_;
  if (report) report();
}

}  // namespace poromina::anticheat
