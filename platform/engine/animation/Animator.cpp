/*
 * Runs a state machine over animation clips. The setters store parameter values; each update takes
 * at most one transition and then plays the current clip, firing the events it passes. settled_
 * records that no transition was open, which skips the search until a bool or trigger is set or a
 * state is entered, unless the state waits on time. clip_time_ is the place within a lap, while
 * state_time_ runs on across the laps of a looping clip.
 */
#include "platform/engine/animation/Animator.h"

#include <cmath>

#include "platform/engine/Engine.h"

namespace poromina::engine {

namespace {

constexpr int kMaxLapsPerFrame = 64;

const std::string& no_state_name() {
  // Callers get a reference, so the case without a state needs a string that outlives the call.
  static const std::string empty;
  return empty;
}

}  // namespace

Animator::Animator(std::shared_ptr<const AnimatorController> controller) { set_controller(std::move(controller)); }

void Animator::set_controller(std::shared_ptr<const AnimatorController> controller) {
  controller_ = std::move(controller);
  values_.clear();
  state_ = -1;
  settled_ = false;
  if (!controller_) return;
  // Values follow the controller's parameter order, so a parameter index also indexes values_.
  for (const AnimatorParameter& p : controller_->parameters()) values_.push_back(p.default_value ? 1 : 0);
  if (!controller_->states().empty()) enter(0);
}

int Animator::parameter_of(std::string_view name, ParameterKind kind) const {
  const int i = controller_ ? controller_->parameter_index(name) : -1;
  // A name of the other kind is refused too, so set_bool cannot fire a trigger; the callers then
  // change nothing.
  if (i < 0 || controller_->parameters()[static_cast<std::size_t>(i)].kind != kind) {
    engine().log("Animator: no parameter " + std::string(name) + " of that kind");
    return -1;
  }
  return i;
}

void Animator::set_bool(std::string_view name, bool on) {
  const int i = parameter_of(name, ParameterKind::Bool);
  if (i < 0) return;
  values_[static_cast<std::size_t>(i)] = on ? 1 : 0;
  settled_ = false;
}

bool Animator::get_bool(std::string_view name) const {
  const int i = parameter_of(name, ParameterKind::Bool);
  return i >= 0 && values_[static_cast<std::size_t>(i)] != 0;
}

void Animator::set_trigger(std::string_view name) {
  const int i = parameter_of(name, ParameterKind::Trigger);
  if (i < 0) return;
  values_[static_cast<std::size_t>(i)] = 1;
  settled_ = false;
}

// settled_ can stay as it is: a trigger condition holds just while the trigger is set, so clearing
// one opens no transition.
void Animator::reset_trigger(std::string_view name) {
  const int i = parameter_of(name, ParameterKind::Trigger);
  if (i >= 0) values_[static_cast<std::size_t>(i)] = 0;
}

const std::string& Animator::current_state_name() const {
  if (!controller_ || state_ < 0) return no_state_name();
  return controller_->states()[static_cast<std::size_t>(state_)].name;
}

float Animator::normalized_time() const {
  if (!controller_ || state_ < 0) return 0.0f;
  const AnimationClip& clip = controller_->states()[static_cast<std::size_t>(state_)].clip;
  // A clip without length counts as finished, so an exit time of up to 1 is met at once.
  return clip.length > 0.0f ? state_time_ / clip.length : 1.0f;
}

void Animator::update() { advance(engine().delta_time()); }

void Animator::advance(float seconds) {
  if (!controller_ || state_ < 0) return;
  // A taken transition leaves the animator unsettled, so a chain of open transitions advances one
  // state per update.
  if (!settled_ || controller_->waits_on_time(state_)) settled_ = !take_transition();
  play_clip(seconds);
}

bool Animator::conditions_hold(const AnimatorTransition& t) const {
  // On a looping clip the exit time counts laps: 2.5 on a one-second clip is met after 2.5 seconds
  // in the state.
  if (t.has_exit_time && normalized_time() < t.exit_time) return false;
  for (const AnimatorCondition& c : t.conditions) {
    if (c.parameter < 0) return false;
    const bool v = values_[static_cast<std::size_t>(c.parameter)] != 0;
    if (c.is_trigger ? !v : v != c.value) return false;
  }
  return true;
}

bool Animator::take_transition() {
  const auto& transitions = controller_->transitions();
  const auto try_take = [&](int index, bool from_any) {
    const AnimatorTransition& t = transitions[static_cast<std::size_t>(index)];
    // Without this, a bool that stays on would re-enter the same state at every search and restart
    // its clip.
    if (from_any && t.to == state_) return false;
    if (!conditions_hold(t)) return false;
    // Triggers are used up when the transition is taken. If another condition fails, they stay set
    // for a later update.
    for (const AnimatorCondition& c : t.conditions) {
      if (c.is_trigger) values_[static_cast<std::size_t>(c.parameter)] = 0;
    }
    enter(t.to);
    return true;
  };
  // Transitions from any state are tried before the state's own, and the first that holds wins.
  for (const int i : controller_->transitions_from_any()) {
    if (try_take(i, true)) return true;
  }
  for (const int i : controller_->transitions_from(state_)) {
    if (try_take(i, false)) return true;
  }
  return false;
}

void Animator::enter(int state) {
  state_ = state;
  settled_ = false;
  state_time_ = 0.0f;
  clip_time_ = 0.0f;
  fresh_ = true;
}

// Fires every event of the lap that the playback passes, in time order as
// the clip lists them: (from, to], or [from, to] on the state's first frame.
void Animator::fire_events(const AnimationClip& clip, float from, float to, bool include_from) {
  for (const AnimationEvent& e : clip.events) {
    const bool after_from = include_from ? e.time >= from : e.time > from;
    if (after_from && e.time <= to && e.call) e.call(game_object());
  }
}

void Animator::play_clip(float seconds) {
  const int playing = state_;
  const AnimationClip& clip = controller_->states()[static_cast<std::size_t>(playing)].clip;
  // An event may give this animator another controller; holding this one
  // keeps the clip alive. Clips without events skip the shared count.
  const std::shared_ptr<const AnimatorController> keep = clip.events.empty() ? nullptr : controller_;
  const float length = clip.length;
  const bool first = fresh_;
  // Cleared before any event runs, because an event that sets a new controller enters a state and
  // sets the flag again.
  fresh_ = false;
  // With no events to fire, just the clock needs wrapping: on a one-second clip, 0.9 plus a step
  // of 0.3 gives 1.2, then 0.2.
  if (clip.loop && length > 0.0f && clip.events.empty()) {
    state_time_ += seconds;
    clip_time_ += seconds;
    if (clip_time_ >= length) clip_time_ -= length;
    if (clip_time_ >= length) clip_time_ = std::fmod(clip_time_, length);  // a frame longer than the clip
    return;
  }
  if (!clip.loop || length <= 0.0f) {
    // The first-frame test lets a clip of length 0 fire its events once, though its time already
    // equals its length.
    if (!first && clip_time_ >= length) return;  // ended earlier
    // Stops at the clip's end: 0.9 plus 0.3 on a one-second clip gives 1, so normalized_time rests
    // at 1.
    const float to = std::fmin(clip_time_ + seconds, std::fmax(length, 0.0f));
    const float from = clip_time_;
    // Times are stored before the events fire, so a state entered by an event keeps its own reset
    // times.
    clip_time_ = to;
    state_time_ = to;
    fire_events(clip, from, to, first);
    return;
  }
  state_time_ += seconds;
  float from = clip_time_;
  float left = seconds;
  bool include_from = first;
  // A frame longer than the clip passes several laps; each lap's events
  // fire, up to a bound that keeps a near-empty clip from stalling the frame.
  for (int lap = 0; lap < kMaxLapsPerFrame; ++lap) {
    if (from + left < length) {
      fire_events(clip, from, from + left, include_from);
      clip_time_ = from + left;
      return;
    }
    fire_events(clip, from, length, include_from);
    if (state_ != playing) return;
    // Takes off the part of the step this lap used. On a one-second clip at 0.9, a step of 1.3
    // leaves 1.2, then 0.2 after a full lap, and the clip ends up at 0.2.
    left -= length - from;
    from = 0.0f;
    include_from = false;
  }
  // Reached when the lap bound is used up: the rest of the step is dropped and the next update
  // begins a lap at 0.
  clip_time_ = 0.0f;
}

}  // namespace poromina::engine
