/*
 * Sets the local y of every child row on each update, from a fixed step or from summed heights,
 * and leaves x and z alone.
 */
#include "platform/engine/ui/ListLayout.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/RectTransform.h"

namespace poromina::engine {

void ListLayout::update() {
  const GameObject& content = game_object();
  float y = 0.0f;
  float above_half = 0.0f;  // half the height of the row before
  for (std::size_t i = 0; i < content.child_count(); ++i) {
    GameObject& row = content.child(i);
    const Vec3 p = row.local_position();
    if (!by_heights_) {
      row.set_local_position({p.x, -spacing_ * static_cast<float>(i), p.z});
      continue;
    }
    const auto* rect = row.get_component<RectTransform>();
    const float half = rect != nullptr ? rect->size().y / 2.0f : 0.0f;
    // Takes positions as row centres: heights 40 and 60 with a gap of 10 put the second row at
    // -(20 + 10 + 30) = -60.
    if (i > 0) y -= above_half + gap_ + half;
    row.set_local_position({p.x, y, p.z});
    above_half = half;
  }
}

}  // namespace poromina::engine
