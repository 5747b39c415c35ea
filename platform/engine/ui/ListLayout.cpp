/*
 * Sets each child's local y from its index on every update, whether the row is active or not,
 * keeping x and z.
 */
#include "platform/engine/ui/ListLayout.h"

#include "platform/engine/GameObject.h"

namespace poromina::engine {

void ListLayout::update() {
  const GameObject& content = game_object();
  for (std::size_t i = 0; i < content.child_count(); ++i) {
    GameObject& row = content.child(i);
    const Vec3 p = row.local_position();
    row.set_local_position({p.x, -spacing_ * static_cast<float>(i), p.z});
  }
}

}  // namespace poromina::engine
