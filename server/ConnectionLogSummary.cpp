/*
 * Writes the first line of a kind in full, then counts repeats within kWindow and writes them
 * later as one number. note() takes the lines, flush_due() ends windows that have run out, and
 * flush() writes whatever is still counted.
 */
#include "server/ConnectionLogSummary.h"

#include <algorithm>

namespace poromina::server {

bool ConnectionLogSummary::note(std::string_view kind, std::string_view line, Clock::time_point now) {
  auto found = kinds_.find(kind);
  if (found == kinds_.end()) {
    kinds_.emplace(std::string(kind), Held{now, 0});
    write_(line);
    return false;
  }
  Held& held = found->second;
  // True only when the count goes from 0 to 1: three calls in one window return false, true,
  // false.
  if (now - held.window_start < kWindow) return ++held.swallowed == 1;
  if (held.swallowed > 0) write_count(found->first, held.swallowed);
  held = Held{now, 0};
  write_(line);
  return false;
}

void ConnectionLogSummary::flush() {
  for (auto& [kind, held] : kinds_) {
    if (held.swallowed > 0) write_count(kind, held.swallowed);
    // window_start stays, so further repeats in the same window are still swallowed.
    held.swallowed = 0;
  }
}

ConnectionLogSummary::Clock::time_point ConnectionLogSummary::flush_due(Clock::time_point now) {
  Clock::time_point next = Clock::time_point::max();
  for (auto& [kind, held] : kinds_) {
    if (held.swallowed == 0) continue;
    if (now - held.window_start >= kWindow) {
      write_count(kind, held.swallowed);
      held = Held{now, 0};  // repeats from now on open a new window
    } else {
      next = std::min(next, held.window_start + kWindow);
    }
  }
  return next;
}

void ConnectionLogSummary::write_count(const std::string& kind, std::size_t count) {
  write_("and " + std::to_string(count) + " more " + kind + " in " + std::to_string(kWindow.count()) + " s");
}

}  // namespace poromina::server
