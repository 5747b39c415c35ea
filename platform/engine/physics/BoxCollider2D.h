#pragma once
// A box collider, axis-aligned; its size follows the object's world scale.

#include "platform/engine/physics/Collider2D.h"

namespace poromina::engine {

class BoxCollider2D final : public Collider2D {
 public:
  BoxCollider2D() { skip_updates(); }
  explicit BoxCollider2D(Vec2 size) : size_(size) { skip_updates(); }

  const Vec2& size() const { return size_; }
  void set_size(Vec2 size) { size_ = size; }

  WorldShape world_shape() const override;

 private:
  Vec2 size_{1.0f, 1.0f};
};

}  // namespace poromina::engine
