#pragma once
// Process-wide timing of the link, so tests need not wait real seconds.

#include <chrono>

namespace linkwell {

struct Timeouts {
  std::chrono::milliseconds connect{10'000};      // resolve + TCP connect
  std::chrono::milliseconds welcome{10'000};      // HELLO sent -> WELCOME
  std::chrono::milliseconds silence{15'000};      // no frame -> CANNOT_HEARTBEAT
  std::chrono::milliseconds idle_ping{5'000};     // nothing sent -> PING
  std::chrono::milliseconds close_grace{1'000};   // BYE sent -> peer's close
};

// The one knob for the link's timing. Applies to connections started after
// the call; earlier ones keep theirs.
void set_timeouts_for_tests(const Timeouts& timeouts);

}  // namespace linkwell
