#pragma once
// The browser calls once a screen refresh (requestAnimationFrame), which may
// be 60, 120 or 144 times a second, and not at all while the page is
// hidden. The game counts frames, so the engine steps at its own frame rate
// by the time that passed: none, one or a few steps a call. A long gap (a
// hidden page, a stall) is not caught up: it costs at most a few steps.

namespace poromina::app {

class FrameStepper {
 public:
  static constexpr int kMostStepsPerCall = 4;

  // Engine steps due at `now` (seconds) for `frame_rate` frames a second
  // (60 when not positive). The first call steps once.
  int steps_due(double now, int frame_rate);

 private:
  bool started_ = false;
  double next_at_ = 0.0;  // when the next step is due
};

}  // namespace poromina::app
