#pragma once
// What became of a chat line a player sent.

#include <cstdint>

namespace poromina::server {

enum class ChatOutcome : std::uint8_t {
  Broadcast,  // to every player
  Muted,      // the sender is muted: only the sender sees it
  Blocked,    // holds a blocked word: nobody sees it
  Refused,    // malformed, too long or too fast
};

}  // namespace poromina::server
