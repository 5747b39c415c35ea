#pragma once
// SIGINT and SIGTERM end a run the way the script's `quit` does, so the quit
// hooks run: the link says BYE and the embedded server saves. The signals are
// blocked in every thread (make this before any thread starts) and taken
// between frames, so nothing runs in a signal handler.

#include <signal.h>

#include <optional>
#include <string>

namespace poromina::app {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The name of a stop signal that has come ("SIGTERM"), taking it; nullopt
  // when none is waiting.
  std::optional<std::string> take() const;

 private:
  sigset_t set_{};
  sigset_t previous_{};
};

}  // namespace poromina::app
