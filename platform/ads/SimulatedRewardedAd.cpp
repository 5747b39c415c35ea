/*
 * Runs one advert through a one-way state machine: load takes it from fresh to loading,
 * finish_load settles it as loaded or done, show takes it to showing, and the panel's close ends
 * it. The state changes at once on the calling thread, while handlers run on the provider's
 * thread. Nothing returns to fresh, so each video needs a new object. The object must be owned by
 * a shared_ptr, since load, show and report call shared_from_this.
 */
#include "platform/ads/SimulatedRewardedAd.h"

#include <chrono>
#include <utility>

#include "platform/ads/AdEventThread.h"
#include "platform/ads/SimulatedAdDraws.h"
#include "platform/ads/SimulatedVideoPanel.h"

namespace poromina::platform {
namespace {

// The codes a rewarded video SDK commonly reports.
constexpr int kInvalidRequest = 1;
constexpr int kNoFill = 3;
// Has the same value as kInvalidRequest; the event that carries the code tells them apart.
constexpr int kNotReady = 1;
constexpr int kShowFailed = 2;

std::chrono::steady_clock::duration to_duration(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

SimulatedRewardedAd::SimulatedRewardedAd(engine::Engine& engine, std::string unit_id,
                                         const SimulatedAdOptions& options, std::weak_ptr<AdEventThread> thread,
                                         std::shared_ptr<SimulatedAdDraws> draws)
    : engine_(engine),
      unit_id_(std::move(unit_id)),
      options_(options),
      thread_(std::move(thread)),
      draws_(std::move(draws)) {}

void SimulatedRewardedAd::set_events(RewardedVideoAdEvents events) {
  const std::lock_guard lock(events_mutex_);
  events_ = std::move(events);
}

void SimulatedRewardedAd::load(const AdRequest& /*request*/) {
  State expected = State::fresh;
  // The atomic exchange lets one caller win if load is called twice; the other gets an error and
  // the state stays as it was.
  if (!state_.compare_exchange_strong(expected, State::loading)) {
    report([](const RewardedVideoAdEvents& e) {
      if (e.failed_to_load) e.failed_to_load({kInvalidRequest, "The advert is already loading or loaded"});
    });
    return;
  }
  auto self = shared_from_this();
  if (std::shared_ptr<AdEventThread> thread = thread_.lock()) {
    // The queued task owns the advert, so it lives until the load has finished even if the game
    // has let go of it.
    thread->post_after(to_duration(options_.load_seconds), [self] { self->finish_load(); });
  }
}

void SimulatedRewardedAd::finish_load() {
  // An empty unit id fails before the draw is made, so it uses up no random number.
  const bool filled = !unit_id_.empty() && draws_->happens(options_.fill_rate);
  state_ = filled ? State::loaded : State::done;
  RewardedVideoAdEvents events;
  {
    // Copying under the lock and calling without it lets a handler call set_events without
    // deadlocking.
    const std::lock_guard lock(events_mutex_);
    events = events_;
  }
  if (filled) {
    if (events.loaded) events.loaded();
  } else if (events.failed_to_load) {
    events.failed_to_load(unit_id_.empty() ? AdError{kInvalidRequest, "No advert unit"} : AdError{kNoFill, "No fill"});
  }
}

void SimulatedRewardedAd::show() {
  State expected = State::loaded;
  if (!state_.compare_exchange_strong(expected, State::showing)) {
    report([](const RewardedVideoAdEvents& e) {
      if (e.failed_to_show) e.failed_to_show({kNotReady, "The advert is not ready"});
    });
    return;
  }
  if (draws_->happens(options_.show_failure_rate)) {
    state_ = State::done;
    report([](const RewardedVideoAdEvents& e) {
      if (e.failed_to_show) e.failed_to_show({kShowFailed, "The advert could not be shown"});
    });
    return;
  }
  SimulatedVideoPanel::open(engine_, shared_from_this(), static_cast<float>(options_.video_seconds));
}

void SimulatedRewardedAd::earn_reward() {
  // The state stays at showing after the reward, so close can still report its own event.
  if (state_ != State::showing) return;
  report([](const RewardedVideoAdEvents& e) {
    if (e.user_earned_reward) e.user_earned_reward({"god_gauge", 1.0});
  });
}

void SimulatedRewardedAd::close() {
  State expected = State::showing;
  if (!state_.compare_exchange_strong(expected, State::done)) return;
  report([](const RewardedVideoAdEvents& e) {
    if (e.closed) e.closed();
  });
}

void SimulatedRewardedAd::report(Report report) {
  std::shared_ptr<AdEventThread> thread = thread_.lock();
  if (!thread) return;  // the provider has stopped: nothing is reported any more
  auto self = shared_from_this();
  // The handlers are read when the task runs, not when it is posted, so a set_events in between
  // takes effect.
  thread->post([self, report = std::move(report)] {
    RewardedVideoAdEvents events;
    {
      const std::lock_guard lock(self->events_mutex_);
      events = self->events_;
    }
    report(events);
  });
}

}  // namespace poromina::platform
