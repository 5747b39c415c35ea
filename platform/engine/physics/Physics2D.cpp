#include "platform/engine/physics/Physics2D.h"

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/engine/physics/Collider2D.h"

namespace poromina::engine {

void Physics2D::add(Collider2D& collider) {
  if (collider.registered_) return;
  collider.registered_ = true;
  collider.id_ = next_id_++;
  colliders_.push_back(&collider);
}

void Physics2D::remove(Collider2D& collider) {
  if (!collider.registered_) return;
  collider.registered_ = false;
  std::erase(colliders_, &collider);
  placed_.clear();
  triggers_.clear();
  const auto involves = [&](const Pair& p) { return p.a == &collider || p.b == &collider; };
  std::erase_if(overlapping_before_, involves);
  std::erase_if(overlapping_, involves);
  std::erase_if(began_, involves);
}

Collider2D* Physics2D::overlap_point(Vec2 world_point) const {
  for (Collider2D* c : colliders_) {
    if (c->takes_part() && c->overlaps_point(world_point)) return c;
  }
  return nullptr;
}

void Physics2D::step_contacts() {
  collect_overlaps();
  collect_new_contacts();
  tell_contacts();
}

// Only pairs with a trigger can begin a contact, so the work grows with the
// number of triggers times the colliders, not with the colliders squared.
void Physics2D::collect_overlaps() {
  placed_.clear();
  triggers_.clear();
  overlapping_.clear();
  // Most frames have no trigger at all: then no area is worked out.
  const bool any_trigger = std::any_of(colliders_.begin(), colliders_.end(),
                                       [](const Collider2D* c) { return c->is_trigger() && c->takes_part(); });
  if (!any_trigger) return;
  for (Collider2D* c : colliders_) {
    if (!c->takes_part()) continue;
    if (c->is_trigger()) triggers_.push_back(placed_.size());
    placed_.push_back(Placed{c, c->world_shape()});
  }
  for (const std::size_t ti : triggers_) {
    const Placed& t = placed_[ti];
    for (std::size_t ci = 0; ci < placed_.size(); ++ci) {
      const Placed& c = placed_[ci];
      // Two triggers meet once, from the side that joined first.
      if (ci == ti || (c.collider->is_trigger() && ci < ti)) continue;
      if (!t.shape.overlaps(c.shape)) continue;
      Collider2D* lo = t.collider->id_ < c.collider->id_ ? t.collider : c.collider;
      Collider2D* hi = lo == t.collider ? c.collider : t.collider;
      overlapping_.push_back(Pair{lo->id_, hi->id_, lo, hi});
    }
  }
  std::sort(overlapping_.begin(), overlapping_.end());
}

void Physics2D::collect_new_contacts() {
  began_.clear();
  std::set_difference(overlapping_.begin(), overlapping_.end(), overlapping_before_.begin(),
                      overlapping_before_.end(), std::back_inserter(began_));
  overlapping_before_.swap(overlapping_);
}

namespace {

void tell(Collider2D& collider, GameObject& other) {
  GameObject& object = collider.game_object();
  // A hook may add components; the index loop sees them, which is harmless.
  for (std::size_t i = 0; i < object.component_count(); ++i) {
    Component& c = object.component(i);
    if (c.is_live() && c.enabled()) c.on_trigger_enter(other);
  }
}

}  // namespace

// Hooks may make new colliders (they join colliders_, which is not walked
// here) or queue destructions (done at the end of the frame), so began_ stays
// valid while it is told.
void Physics2D::tell_contacts() {
  for (const Pair& p : began_) {
    // Both sides hear of a contact that began, even when the first one's
    // hook disables its collider.
    if (!p.a->takes_part() || !p.b->takes_part()) continue;
    tell(*p.a, p.b->game_object());
    tell(*p.b, p.a->game_object());
  }
}

}  // namespace poromina::engine
