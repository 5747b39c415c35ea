/*
 * Turns the collider's local size into a box in world units.
 */
#include "platform/engine/physics/BoxCollider2D.h"

#include <cmath>

#include "platform/engine/GameObject.h"

namespace poromina::engine {

WorldShape BoxCollider2D::world_shape() const {
  const Vec3 s = game_object().world_scale();
  WorldShape shape;
  shape.kind = WorldShape::Kind::Box;
  shape.center = world_center();
  // A mirrored object still gets a positive half size: 2 at scale -3 gives 3.
  shape.half_size = {std::fabs(size_.x * s.x) / 2.0f, std::fabs(size_.y * s.y) / 2.0f};
  return shape;
}

}  // namespace poromina::engine
