/*
 * Keeps touch ids in a vector where the index plus one is the finger's number. A lifted finger's
 * slot is marked free, not erased, because erasing would renumber the fingers after it.
 */
#include "platform/drivers/shared/FingerSlots.h"

#include <algorithm>

namespace poromina::drivers {

int FingerSlots::finger_for(std::int64_t id, bool create) {
  auto it = std::find(ids_.begin(), ids_.end(), id);
  if (it != ids_.end()) return static_cast<int>(it - ids_.begin()) + 1;
  if (!create) return -1;
  // With ids 70 and 80 as fingers 1 and 2, lifting 1 and touching with id 90 gives 90 number 1,
  // and 80 stays 2.
  auto free_slot = std::find(ids_.begin(), ids_.end(), kFree);
  if (free_slot != ids_.end()) {
    *free_slot = id;
    return static_cast<int>(free_slot - ids_.begin()) + 1;
  }
  ids_.push_back(id);
  return static_cast<int>(ids_.size());
}

void FingerSlots::lift(int finger) {
  if (finger >= 1 && finger <= static_cast<int>(ids_.size())) ids_[static_cast<std::size_t>(finger - 1)] = kFree;
}

}  // namespace poromina::drivers
