#pragma once
// A circle collider; its radius follows the larger of the object's
// horizontal and vertical world scale.

#include "platform/engine/physics/Collider2D.h"

namespace poromina::engine {

class CircleCollider2D final : public Collider2D {
 public:
  CircleCollider2D() { skip_updates(); }
  explicit CircleCollider2D(float radius) : radius_(radius) { skip_updates(); }

  float radius() const { return radius_; }
  void set_radius(float radius) { radius_ = radius; }

  WorldShape world_shape() const override;

 private:
  float radius_ = 0.5f;
};

}  // namespace poromina::engine
