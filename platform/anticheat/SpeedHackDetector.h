#pragma once
// The anti-cheat kit's speed-hack detector. A speed hack makes the game's
// clock run fast; the detector holds the engine's game time against an
// independent monotonic clock and reports once, through the callback, when
// game time has run faster than that clock beyond the tolerance for several
// checks in a row. Both clocks can be replaced, for tests.
//
// It is a component: the scene puts it on an object and starts it; it checks
// in its own update and stops with its object.

#include <functional>

#include "platform/engine/Component.h"

namespace poromina::anticheat {

struct SpeedHackOptions {
  double check_interval = 1.0;  // seconds of the independent clock between checks
  double tolerance = 0.2;       // game time may run this fraction faster than real time
  int checks_to_report = 3;     // checks in a row over the tolerance before it reports
};

class SpeedHackDetector : public engine::Component {
 public:
  using TimeSource = std::function<double()>;  // seconds, any origin
  using Callback = std::function<void()>;

  // Unset sources mean: the engine's game time, and the platform's monotonic
  // clock (the services' one, or the machine's boot clock).
  void set_clocks(TimeSource game_clock, TimeSource independent_clock);
  void set_options(SpeedHackOptions options) { options_ = options; }
  const SpeedHackOptions& options() const { return options_; }

  // Starts watching from now. A second start restarts with the new callback.
  void start_detection(Callback on_detected);
  void stop_detection();
  bool running() const { return running_; }
  bool detected() const { return detected_; }

  void update() override;
  // One look at the clocks; update() calls it every frame.
  void poll();

 private:
  double game_now() const;
  double independent_now() const;
  void check_window(double game_delta, double real_delta);

  TimeSource game_clock_;
  TimeSource independent_clock_;
  SpeedHackOptions options_{};
  Callback on_detected_;
  bool running_ = false;
  bool detected_ = false;
  int checks_over_ = 0;
  double window_game_start_ = 0.0;
  double window_real_start_ = 0.0;
};

// The machine's clock that keeps counting while the device sleeps and that a
// game-speed tool does not reach through the engine.
double boot_clock_seconds();

}  // namespace poromina::anticheat
