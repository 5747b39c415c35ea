/*
 * Feeds a slot's codes out with pauses between them: after pushing 5 and 7, pops return 5, 0, 7,
 * 0.
 */
#include "linkwell/InfoQueue.h"

#include <cassert>

namespace linkwell {

void InfoQueue::push(std::int32_t code) {
  // A queued 0 would read as "nothing waits".
  assert(code != 0);
  codes_.push_back(code);
}

std::int32_t InfoQueue::pop() {
  if (gap_due_ || codes_.empty()) {
    gap_due_ = false;
    return 0;
  }
  const std::int32_t code = codes_.front();
  codes_.pop_front();
  gap_due_ = true;
  return code;
}

void InfoQueue::clear() {
  codes_.clear();
  gap_due_ = false;
}

}  // namespace linkwell
