/*
 * Tests boxes and circles for overlap in world units, and ties a collider's life to the physics,
 * which it joins in awake() and leaves in on_destroy(). The tests are inclusive, so shapes that
 * just touch overlap. Circle distances are compared squared, which spares a square root.
 */
#include "platform/engine/physics/Collider2D.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"

namespace poromina::engine {

namespace {

float squared(float v) { return v * v; }

bool box_overlaps_box(const WorldShape& a, const WorldShape& b) {
  return std::fabs(a.center.x - b.center.x) <= a.half_size.x + b.half_size.x &&
         std::fabs(a.center.y - b.center.y) <= a.half_size.y + b.half_size.y;
}

bool circle_overlaps_circle(const WorldShape& a, const WorldShape& b) {
  return squared(a.center.x - b.center.x) + squared(a.center.y - b.center.y) <= squared(a.radius + b.radius);
}

// The point of the box nearest the circle's centre lies within the radius.
bool box_overlaps_circle(const WorldShape& box, const WorldShape& circle) {
  // For a box from -1 to 1 and a centre at x = 3, nx is 1 and the gap 2. A centre inside the box
  // is its own nearest point, so the distance is 0.
  const float nx = std::clamp(circle.center.x, box.center.x - box.half_size.x, box.center.x + box.half_size.x);
  const float ny = std::clamp(circle.center.y, box.center.y - box.half_size.y, box.center.y + box.half_size.y);
  return squared(circle.center.x - nx) + squared(circle.center.y - ny) <= squared(circle.radius);
}

}  // namespace

bool WorldShape::contains(Vec2 point) const {
  if (kind == Kind::Circle) return squared(point.x - center.x) + squared(point.y - center.y) <= squared(radius);
  return std::fabs(point.x - center.x) <= half_size.x && std::fabs(point.y - center.y) <= half_size.y;
}

bool WorldShape::overlaps(const WorldShape& other) const {
  if (kind == Kind::Box && other.kind == Kind::Box) return box_overlaps_box(*this, other);
  if (kind == Kind::Circle && other.kind == Kind::Circle) return circle_overlaps_circle(*this, other);
  // Only mixed pairs get here; the helper needs the box first.
  return kind == Kind::Box ? box_overlaps_circle(*this, other) : box_overlaps_circle(other, *this);
}

bool Collider2D::takes_part() const {
  return registered_ && enabled() && game_object().active_in_hierarchy();
}

void Collider2D::awake() { engine().physics().add(*this); }

// The physics holds a plain pointer to this collider, which would dangle if it were not removed
// here.
void Collider2D::on_destroy() { engine().physics().remove(*this); }

Vec2 Collider2D::world_center() const {
  const Vec3 p = game_object().world_position();
  const Vec3 s = game_object().world_scale();
  // The offset keeps the scale's sign, so it swaps sides on a mirrored object.
  return {p.x + offset_.x * s.x, p.y + offset_.y * s.y};
}

}  // namespace poromina::engine
