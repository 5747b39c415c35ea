#pragma once
// What an animation state machine can do, shared by every animator that
// plays it: parameters (bools and triggers), states with their clips, and
// transitions between them. Built once, through indices, so that no name is
// looked up while a scene runs.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/animation/AnimationClip.h"

namespace poromina::engine {

enum class ParameterKind { Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  ParameterKind kind = ParameterKind::Bool;
  bool default_value = false;
};

// A Bool condition holds while the parameter equals `value`; a Trigger
// condition holds while the trigger is set, and taking the transition
// clears it.
struct AnimatorCondition {
  int parameter = 0;
  bool value = true;
  // Filled in by add_transition from the parameter's kind.
  bool is_trigger = false;
};

struct AnimatorTransition {
  static constexpr int kAnyState = -1;
  int from = kAnyState;  // a state index, or any state
  int to = 0;
  std::vector<AnimatorCondition> conditions;
  // With an exit time the transition waits until the state has played that
  // fraction of its clip (1 = to its end).
  bool has_exit_time = false;
  float exit_time = 1.0f;
};

struct AnimatorState {
  std::string name;  // full name, "<layer>.<state>": "Base Layer.Goblin_idle"
  AnimationClip clip;
};

class AnimatorController {
 public:
  int add_bool(std::string name, bool default_value = false);
  int add_trigger(std::string name);
  // The first state added is the default state.
  int add_state(std::string full_name, AnimationClip clip);
  // From any state: checked before the current state's own transitions, and
  // never taken into the state the machine is already in. A condition on a
  // parameter that does not exist never holds.
  void add_transition(AnimatorTransition transition);

  // -1 when there is none of that name.
  int parameter_index(std::string_view name) const;
  int state_index(std::string_view full_name) const;

  const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
  const std::vector<AnimatorState>& states() const { return states_; }
  const std::vector<AnimatorTransition>& transitions() const { return transitions_; }
  // Indices into transitions(), in the order added: those from any state, and
  // those from one state (empty for a state without any).
  const std::vector<int>& transitions_from_any() const { return from_any_; }
  const std::vector<int>& transitions_from(int state) const;
  // Whether a transition that the state may take has an exit time, so that
  // it can become due with no parameter changed.
  bool waits_on_time(int state) const;

 private:
  std::vector<AnimatorParameter> parameters_;
  std::vector<AnimatorState> states_;
  std::vector<AnimatorTransition> transitions_;
  std::vector<int> from_any_;
  std::vector<std::vector<int>> from_state_;  // by state index
  bool any_waits_on_time_ = false;
  std::vector<unsigned char> state_waits_on_time_;  // by state index
};

}  // namespace poromina::engine
