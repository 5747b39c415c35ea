/*
 * Turns the collider's local radius into a circle in world units.
 */
#include "platform/engine/physics/CircleCollider2D.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"

namespace poromina::engine {

WorldShape CircleCollider2D::world_shape() const {
  const Vec3 s = game_object().world_scale();
  WorldShape shape;
  shape.kind = WorldShape::Kind::Circle;
  shape.center = world_center();
  // Signs are dropped before comparing: radius 0.5 at scale (-4, 2) gives 2, not 1.
  shape.radius = std::fabs(radius_) * std::max(std::fabs(s.x), std::fabs(s.y));
  return shape;
}

}  // namespace poromina::engine
