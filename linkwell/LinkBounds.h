#pragma once
// The bounds every transport of the link keeps (see PROTOCOL.md, Bounds).

#include <cstddef>

namespace linkwell {

// Unread messages a slot holds, and takes in between two polls of its codes
// (one frame of the client); past either the link stops reading.
inline constexpr std::size_t kInboxLimit = 256;
// A PONG older than this many later PINGs is not worth timing.
inline constexpr std::size_t kMaxPingsInFlight = 16;

}  // namespace linkwell
