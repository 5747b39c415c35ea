#pragma once
// A 2D body that moves its object by a velocity in world units (under a
// scaled parent, such as a UI canvas, the local step is scaled to match),
// slowed by linear drag and held inside a band of local y (a list's content drifts and stops at its
// ends). No gravity or collisions: nothing in the game needs them.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace poromina::engine {

class Body2D : public Component {
 public:
  const Vec2& velocity() const { return velocity_; }
  void set_velocity(Vec2 velocity) { velocity_ = velocity; }
  // Per second: each second the speed falls by drag times itself.
  float drag() const { return drag_; }
  void set_drag(float drag) { drag_ = drag; }
  // The body stops at these local y values (min <= max).
  void set_y_limits(float min_y, float max_y);
  float min_y() const { return min_y_; }
  float max_y() const { return max_y_; }

  void update() override;

 private:
  Vec2 velocity_{};
  float drag_ = 0.0f;
  float min_y_ = -1.0e9f;
  float max_y_ = 1.0e9f;
};

}  // namespace poromina::engine
