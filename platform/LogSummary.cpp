/*
 * Keeps one window and one count of swallowed lines per kind. note opens a window or adds to its
 * count, flush_due settles the windows that have passed and tells when to call it next, and flush
 * writes what is held at once. Nothing here locks, so calls must not overlap.
 */
#include "platform/LogSummary.h"

#include <algorithm>

namespace poromina::platform {

bool LogSummary::note(std::string_view kind, std::string_view line, Clock::time_point now) {
  auto found = kinds_.find(kind);
  if (found == kinds_.end()) {
    kinds_.emplace(std::string(kind), Held{now, 0});
    write_(line);
    return false;
  }
  Held& held = found->second;
  if (now - held.window_start < kWindow) return ++held.swallowed == 1;
  if (held.swallowed > 0) write_count(found->first, held.swallowed);
  held = Held{now, 0};
  write_(line);
  return false;
}

void LogSummary::flush() {
  for (auto& [kind, held] : kinds_) {
    if (held.swallowed > 0) write_count(kind, held.swallowed);
    // window_start stays, so repeats are still swallowed until the window ends.
    held.swallowed = 0;
  }
}

LogSummary::Clock::time_point LogSummary::flush_due(Clock::time_point now) {
  Clock::time_point next = Clock::time_point::max();
  for (auto found = kinds_.begin(); found != kinds_.end();) {
    Held& held = found->second;
    const bool window_over = now - held.window_start >= kWindow;
    if (window_over && held.swallowed == 0) {
      // Its next line is written as a first one would be: nothing to keep.
      found = kinds_.erase(found);
      continue;
    }
    if (window_over) {
      write_count(found->first, held.swallowed);
      // With 3 repeats in a window begun at 0 s, a call at 5 s writes the 3 and holds repeats
      // until 10 s.
      held = Held{now, 0};  // repeats from now on open a new window
    }
    if (held.swallowed > 0) next = std::min(next, held.window_start + kWindow);
    ++found;
  }
  return next;
}

void LogSummary::write_count(const std::string& kind, std::size_t count) {
  write_("and " + std::to_string(count) + " more " + kind + " in " + std::to_string(kWindow.count()) + " s");
}

}  // namespace poromina::platform
