#pragma once
// Remembers which entries have already been reported as unreadable, so a game
// reading a damaged pref every frame logs it once, not every frame.
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace poromina::platform {

class ReportedKeys {
 public:
  // True the first time an id is seen (until forget()).
  bool first_time(std::string_view id) {
    const std::lock_guard lock(mutex_);
    return reported_.emplace(id).second;
  }
  // A rewritten entry is sound again; report it anew if it breaks later.
  void forget(std::string_view id) {
    const std::lock_guard lock(mutex_);
    if (const auto found = reported_.find(id); found != reported_.end()) reported_.erase(found);
  }

 private:
  std::mutex mutex_;
  std::set<std::string, std::less<>> reported_;
};

}  // namespace poromina::platform
