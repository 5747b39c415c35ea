/*
 * Keeps cues sorted by time and runs those that have come due as time advances.
 */
#include "platform/engine/animation/Timeline.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace poromina::engine {

void Timeline::add_cue(float time, std::string name, std::function<void(GameObject&)> call) {
  // Searches only the cues not yet run, so one added late, say for 1 s when 3 s have passed, still
  // runs.
  const auto at = std::upper_bound(cues_.begin() + static_cast<std::ptrdiff_t>(next_), cues_.end(), time,
                                   [](float t, const Cue& c) { return t < c.time; });
  cues_.insert(at, Cue{time, std::move(name), std::move(call)});
}

void Timeline::update() { advance(engine().delta_time()); }

void Timeline::advance(float seconds) {
  elapsed_ += seconds;
  // A cue may add cues; indices stay valid where iterators would not.
  while (next_ < cues_.size() && cues_[next_].time <= elapsed_) {
    const std::size_t i = next_++;
    // Copied, since a cue that adds cues may move the stored ones while it runs.
    std::function<void(GameObject&)> call = cues_[i].call;
    if (call) call(game_object());
  }
}

}  // namespace poromina::engine
