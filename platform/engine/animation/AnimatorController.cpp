/*
 * Builds the tables of a state machine and answers lookups on them. The add functions append and
 * hand back the new position, which later calls use as the index of that parameter or state.
 * add_transition also files each transition under its source, so that a reader walks only those
 * that may apply. Parameters must be added before the transitions that test them, because their
 * kind is read at that moment.
 */
#include "platform/engine/animation/AnimatorController.h"

namespace poromina::engine {

int AnimatorController::add_bool(std::string name, bool default_value) {
  parameters_.push_back(AnimatorParameter{std::move(name), ParameterKind::Bool, default_value});
  return static_cast<int>(parameters_.size()) - 1;
}

int AnimatorController::add_trigger(std::string name) {
  parameters_.push_back(AnimatorParameter{std::move(name), ParameterKind::Trigger, false});
  return static_cast<int>(parameters_.size()) - 1;
}

int AnimatorController::add_state(std::string full_name, AnimationClip clip) {
  states_.push_back(AnimatorState{std::move(full_name), std::move(clip)});
  return static_cast<int>(states_.size()) - 1;
}

void AnimatorController::add_transition(AnimatorTransition transition) {
  for (AnimatorCondition& c : transition.conditions) {
    // A condition on an index not yet added becomes -1 for good; adding the parameter later does
    // not revive it.
    const bool known = c.parameter >= 0 && static_cast<std::size_t>(c.parameter) < parameters_.size();
    if (!known) c.parameter = -1;
    c.is_trigger = known && parameters_[static_cast<std::size_t>(c.parameter)].kind == ParameterKind::Trigger;
  }
  // Taken before the push_back below, so it is the position this transition will get.
  const int index = static_cast<int>(transitions_.size());
  if (transition.from == AnimatorTransition::kAnyState) {
    from_any_.push_back(index);
    any_waits_on_time_ = any_waits_on_time_ || transition.has_exit_time;
  } else if (transition.from >= 0) {
    const auto from = static_cast<std::size_t>(transition.from);
    // The source state need not exist yet: from = 4 grows the table to 5 entries and leaves the
    // new ones before it empty.
    if (from_state_.size() <= from) from_state_.resize(from + 1);
    if (state_waits_on_time_.size() <= from) state_waits_on_time_.resize(from + 1, 0);
    from_state_[from].push_back(index);
    if (transition.has_exit_time) state_waits_on_time_[from] = 1;
  }
  transitions_.push_back(std::move(transition));
}

const std::vector<int>& AnimatorController::transitions_from(int state) const {
  // One shared empty list lets a reference be returned even for state -1 or a state past the
  // table's end.
  static const std::vector<int> none;
  if (state < 0 || static_cast<std::size_t>(state) >= from_state_.size()) return none;
  return from_state_[static_cast<std::size_t>(state)];
}

int AnimatorController::parameter_index(std::string_view name) const {
  // Of two parameters with the same name, the one added first is found.
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    if (parameters_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

int AnimatorController::state_index(std::string_view full_name) const {
  for (std::size_t i = 0; i < states_.size(); ++i) {
    if (states_[i].name == full_name) return static_cast<int>(i);
  }
  return -1;
}

bool AnimatorController::waits_on_time(int state) const {
  // An any-state transition can come due in whichever state is current, so one with an exit time
  // answers for them all.
  if (any_waits_on_time_) return true;
  return state >= 0 && static_cast<std::size_t>(state) < state_waits_on_time_.size() &&
         state_waits_on_time_[static_cast<std::size_t>(state)] != 0;
}

}  // namespace poromina::engine
