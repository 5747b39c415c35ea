#include "platform/engine/Body2D.h"

#include <algorithm>
#include <cassert>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace poromina::engine {

void Body2D::set_y_limits(float min_y, float max_y) {
  assert(min_y <= max_y);
  min_y_ = min_y;
  max_y_ = max_y;
}

void Body2D::update() {
  const float dt = engine().delta_time();
  if (dt <= 0.0f || (velocity_.x == 0.0f && velocity_.y == 0.0f)) return;
  const float keep = std::max(0.0f, 1.0f - drag_ * dt);
  velocity_ = {velocity_.x * keep, velocity_.y * keep};
  Vec3 p = game_object().local_position();
  p.x += velocity_.x * dt;
  p.y += velocity_.y * dt;
  if (p.y <= min_y_ || p.y >= max_y_) {
    p.y = std::clamp(p.y, min_y_, max_y_);
    velocity_.y = 0.0f;
  }
  game_object().set_local_position(p);
}

}  // namespace poromina::engine
