/*
 * Each update drags the velocity down, moves the object by it and stops vertical motion at the
 * band's ends.
 */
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
  // With drag 2 and dt 0.1 the body keeps 0.8 of its velocity; the floor of 0 keeps a long frame
  // from reversing it.
  const float keep = std::max(0.0f, 1.0f - drag_ * dt);
  velocity_ = {velocity_.x * keep, velocity_.y * keep};
  Vec3 per_local{1.0f, 1.0f, 1.0f};
  if (const GameObject* parent = game_object().parent()) per_local = parent->world_scale();
  Vec3 p = game_object().local_position();
  // A parent axis scaled to 0 can't be divided by, so that axis stands still.
  if (per_local.x != 0.0f) p.x += velocity_.x * dt / per_local.x;
  if (per_local.y != 0.0f) p.y += velocity_.y * dt / per_local.y;
  if (p.y <= min_y_ || p.y >= max_y_) {
    p.y = std::clamp(p.y, min_y_, max_y_);
    velocity_.y = 0.0f;
  }
  game_object().set_local_position(p);
}

}  // namespace poromina::engine
