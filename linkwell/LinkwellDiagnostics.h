#pragma once
// Counters the C interface has no room for.

#include <cstdint>

namespace linkwell {

// Messages network_recv dropped because they did not fit the caller's buffer,
// since the slot was initialised. 0 for a bad slot.
std::uint64_t dropped_message_count(std::int32_t slot);

// The reason of the BYE with which the server ended the slot's last
// connection (3: the same player logged in elsewhere), or -1 when it ended
// otherwise or is still up. Read it when D_CONNECTED or CANNOT_CONNECT comes;
// network_start clears it.
int last_server_bye(std::int32_t slot);

}  // namespace linkwell
