#pragma once
// A 2D collider: an area of the world an object takes up. Colliders are
// found by the physics point query, and overlaps that involve a trigger
// collider reach the objects' on_trigger_enter once, when they begin.
// A disabled collider (set_enabled(false)) is neither found nor touched.

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace poromina::engine {

// A collider's area in world units: an axis-aligned box or a circle.
struct WorldShape {
  enum class Kind { Box, Circle };
  Kind kind = Kind::Box;
  Vec2 center{};
  Vec2 half_size{};    // Box
  float radius = 0.0f;  // Circle

  bool contains(Vec2 point) const;
  bool overlaps(const WorldShape& other) const;
};

class Collider2D : public Component {
 public:
  bool is_trigger() const { return is_trigger_; }
  void set_trigger(bool trigger) { is_trigger_ = trigger; }
  // Centre of the area relative to the object, in its local units.
  const Vec2& offset() const { return offset_; }
  void set_offset(Vec2 offset) { offset_ = offset; }

  // The area at the object's current world position and scale.
  virtual WorldShape world_shape() const = 0;
  bool overlaps_point(Vec2 world_point) const { return world_shape().contains(world_point); }
  // Enabled, on an active object and known to the physics.
  bool takes_part() const;

  void awake() override;
  void on_destroy() override;

 protected:
  Vec2 world_center() const;

 private:
  friend class Physics2D;
  Vec2 offset_{};
  bool is_trigger_ = false;
  bool registered_ = false;
  std::uint64_t id_ = 0;  // order of registration; keeps contact order repeatable
};

}  // namespace poromina::engine
