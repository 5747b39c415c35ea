#pragma once
// Counters the C interface has no room for.

#include <cstdint>

namespace linkwell {

// Messages network_recv dropped because they did not fit the caller's buffer,
// since the slot was initialised. 0 for a bad slot.
std::uint64_t dropped_message_count(std::int32_t slot);

}  // namespace linkwell
