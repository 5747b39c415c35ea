#pragma once
// A slot's unread messages, oldest first, and how network_recv takes one.

#include <cstdint>
#include <deque>
#include <vector>

namespace linkwell {

struct Inbox {
  std::deque<std::vector<std::uint8_t>> messages;
  std::uint64_t dropped = 0;  // taken with a buffer too small for them

  // Copies the oldest message whole into `buffer` and returns its length, or
  // drops it (logged, counted) and returns LINKWELL_BAD_ARGUMENT when it does
  // not fit `capacity`. 0 when none waits; the caller has checked `buffer`.
  std::int32_t take(std::int32_t slot, std::uint8_t* buffer, std::int32_t capacity);
};

}  // namespace linkwell
