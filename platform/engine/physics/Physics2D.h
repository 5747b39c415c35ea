#pragma once
// The engine's 2D physics: the colliders that take part, the point query,
// and the contact step that tells objects when a trigger overlap begins.
// Colliders join when they awake and leave when they are destroyed.

#include <cstdint>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/physics/Collider2D.h"

namespace poromina::engine {

class Physics2D {
 public:
  void add(Collider2D& collider);
  void remove(Collider2D& collider);

  // The first collider, in the order they joined, whose area holds the
  // point; null when there is none. Triggers are found too.
  Collider2D* overlap_point(Vec2 world_point) const;

  // Once a frame: every pair in which at least one collider is a trigger and
  // whose overlap began since the last step tells both objects, through
  // on_trigger_enter(other object). Pairs that stay overlapping are told
  // nothing; a pair that parts and meets again is told again.
  void step_contacts();

  std::size_t collider_count() const { return colliders_.size(); }

 private:
  struct Pair {
    std::uint64_t first = 0;  // the lower registration id
    std::uint64_t second = 0;
    Collider2D* a = nullptr;
    Collider2D* b = nullptr;
    friend bool operator<(const Pair& l, const Pair& r) {
      return l.first != r.first ? l.first < r.first : l.second < r.second;
    }
  };

  void collect_overlaps();
  void collect_new_contacts();
  void tell_contacts();

  std::vector<Collider2D*> colliders_;  // in registration order
  std::uint64_t next_id_ = 1;
  struct Placed {
    Collider2D* collider = nullptr;
    WorldShape shape;
  };
  // Reused every step, so that a running scene does not allocate. Each
  // collider's area is worked out once a step, not once per trigger.
  std::vector<Placed> placed_;
  std::vector<std::size_t> triggers_;  // indices into placed_
  std::vector<Pair> overlapping_;
  std::vector<Pair> overlapping_before_;
  std::vector<Pair> began_;
};

}  // namespace poromina::engine
