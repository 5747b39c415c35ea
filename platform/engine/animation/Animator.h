#pragma once
// Plays an AnimatorController on its object. Every frame, in its update, it
// takes at most one transition whose conditions hold (any-state transitions
// first, then the current state's, each in the order they were added), then
// advances the current clip by the frame's duration and fires the events it
// passes. A parameter set by a behaviour that updates before the animator
// takes effect in the same frame; one set later, in the next.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/animation/AnimatorController.h"

namespace poromina::engine {

class Animator : public Component {
 public:
  Animator() = default;
  explicit Animator(std::shared_ptr<const AnimatorController> controller);

  // Starts over in the default state with the parameters' defaults.
  void set_controller(std::shared_ptr<const AnimatorController> controller);
  const AnimatorController* controller() const { return controller_.get(); }

  // An unknown name is logged and changes nothing.
  void set_bool(std::string_view name, bool on);
  bool get_bool(std::string_view name) const;
  void set_trigger(std::string_view name);
  void reset_trigger(std::string_view name);

  // Empty without a controller.
  const std::string& current_state_name() const;
  bool is_in_state(std::string_view full_name) const { return current_state_name() == full_name; }
  int current_state() const { return state_; }
  // Seconds played in the current state; a clip that does not loop stops at its end.
  float state_time() const { return state_time_; }
  // state_time over the clip's length, counting laps for a looping clip.
  float normalized_time() const;

  void update() override;
  // One frame of `seconds`; update() calls it with the engine's frame time.
  void advance(float seconds);

 private:
  int parameter_of(std::string_view name, ParameterKind kind) const;
  bool conditions_hold(const AnimatorTransition& t) const;
  bool take_transition();
  void enter(int state);
  void play_clip(float seconds);
  void fire_events(const AnimationClip& clip, float from, float to, bool include_from);

  std::shared_ptr<const AnimatorController> controller_;
  std::vector<unsigned char> values_;  // one per parameter, 0 or 1
  int state_ = -1;
  float state_time_ = 0.0f;  // seconds since the state was entered
  float clip_time_ = 0.0f;   // position within the current lap of the clip
  bool fresh_ = true;        // nothing of the state played yet: events at 0 still to fire
  // The last check found no transition and no parameter changed since: the
  // next check would find none either, unless one waits on an exit time.
  bool settled_ = false;
};

}  // namespace poromina::engine
