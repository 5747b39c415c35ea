#include "server/ConnectionLogSummary.h"

namespace poromina::server {

void ConnectionLogSummary::note(std::string_view kind, std::string_view line, Clock::time_point now) {
  auto found = kinds_.find(kind);
  if (found == kinds_.end()) {
    kinds_.emplace(std::string(kind), Held{now, 0});
    write_(line);
    return;
  }
  Held& held = found->second;
  if (now - held.window_start < kWindow) {
    ++held.swallowed;
    return;
  }
  if (held.swallowed > 0) write_count(found->first, held.swallowed);
  held = Held{now, 0};
  write_(line);
}

void ConnectionLogSummary::flush() {
  for (auto& [kind, held] : kinds_) {
    if (held.swallowed > 0) write_count(kind, held.swallowed);
    held.swallowed = 0;
  }
}

void ConnectionLogSummary::write_count(const std::string& kind, std::size_t count) {
  write_("and " + std::to_string(count) + " more " + kind + " in " + std::to_string(kWindow.count()) + " s");
}

}  // namespace poromina::server
