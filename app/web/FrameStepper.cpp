#include "app/web/FrameStepper.h"

#include <algorithm>
#include <cmath>

namespace poromina::app {
namespace {

// A refresh a little before the beat still takes its step: a 60 Hz screen's
// calls jitter by a millisecond or two around the game's 60 frames.
constexpr double kEarlyShare = 0.25;

}  // namespace

int FrameStepper::steps_due(double now, int frame_rate) {
  const double period = 1.0 / (frame_rate > 0 ? frame_rate : 60);
  if (!started_) {
    started_ = true;
    next_at_ = now + period;
    return 1;
  }
  if (now < next_at_ - kEarlyShare * period) return 0;
  const int due = 1 + static_cast<int>(std::floor(std::max(0.0, now - next_at_) / period));
  if (due > kMostStepsPerCall) {
    // Too far behind: the time is let go instead of rushed through.
    next_at_ = now + period;
    return kMostStepsPerCall;
  }
  next_at_ += due * period;
  return due;
}

}  // namespace poromina::app
