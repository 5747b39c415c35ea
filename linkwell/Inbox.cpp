/*
 * Gives up a slot's unread messages in arrival order, each one leaving the queue whether it was
 * copied out or found too long.
 */
#include "linkwell/Inbox.h"

#include <cstring>
#include <string>

#include "linkwell/Log.h"
#include "serverlink/native_link/linkwell.h"

namespace linkwell {

std::int32_t Inbox::take(std::int32_t slot, std::uint8_t* buffer, std::int32_t capacity) {
  if (messages.empty()) return 0;
  std::vector<std::uint8_t>& message = messages.front();
  const auto length = static_cast<std::int32_t>(message.size());
  if (length > capacity) {
    log_problem(slot, "message of " + std::to_string(length) + " bytes dropped: buffer holds " +
                          std::to_string(capacity));
    ++dropped;
    messages.pop_front();
    return LINKWELL_BAD_ARGUMENT;
  }
  // `message` refers into the deque, so the copy has to come before pop_front() destroys it.
  std::memcpy(buffer, message.data(), message.size());
  messages.pop_front();
  return length;
}

}  // namespace linkwell
