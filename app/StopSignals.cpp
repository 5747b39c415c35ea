/*
 * Blocks the stop signals for the object's lifetime, so that they stay pending until take()
 * collects them, one a call.
 */
#include "app/StopSignals.h"

#include <pthread.h>

#include <ctime>

namespace poromina::app {

StopSignals::StopSignals() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set_, &previous_);
}

StopSignals::~StopSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

std::optional<std::string> StopSignals::take() const {
  // A zero timeout polls: with nothing pending the result is -1, which matches neither name.
  const timespec no_wait{0, 0};
  const int number = sigtimedwait(&set_, nullptr, &no_wait);
  if (number == SIGINT) return "SIGINT";
  if (number == SIGTERM) return "SIGTERM";
  return std::nullopt;
}

}  // namespace poromina::app
