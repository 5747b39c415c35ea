/*
 * Implements the linkwell C functions inside the process, so code linked against them runs without
 * a network. Received messages come from the one shared ReplayLink, whatever the slot, and the
 * other calls give fixed answers. Until replay() loads a message, each receive returns 0.
 */
#include "bench/serverlink/ReplayLink.h"

#include <cstring>
#include <utility>

#include "linkwell/LinkwellDiagnostics.h"
#include "serverlink/native_link/linkwell.h"

namespace poromina::bench {

ReplayLink& ReplayLink::instance() {
  static ReplayLink link;
  return link;
}

void ReplayLink::replay(std::vector<std::uint8_t> message, int per_drain) {
  message_ = std::move(message);
  per_drain_ = per_drain;
  left_ = per_drain;
}

int ReplayLink::recv(std::uint8_t* buffer, int capacity) {
  // With per_drain 64, calls 1 to 64 return the message and call 65 returns 0, which ends a loop
  // that reads until empty.
  if (left_ == 0) {
    left_ = per_drain_;  // the next drain gets the next batch
    return 0;
  }
  const int size = static_cast<int>(message_.size());
  // Tested before the copy and the countdown, so a buffer too small stays untouched and the batch
  // keeps its count.
  if (size > capacity) return LINKWELL_BAD_ARGUMENT;
  std::memcpy(buffer, message_.data(), message_.size());
  --left_;
  return size;
}

}  // namespace poromina::bench

// The replayed server never says BYE.
int linkwell::last_server_bye(std::int32_t /*slot*/) { return -1; }

extern "C" {

int32_t network_init(int32_t, const char*, const char*, int32_t) { return 1; }
void network_close(int32_t) {}
void network_setname(int32_t, const char*) {}
int32_t network_start(int32_t, const char*, const char*) { return 1; }
void network_stop(int32_t) {}
int32_t network_resume(int32_t, const char*, const char*) { return 1; }
void network_pause(int32_t) {}
int32_t network_recv(int32_t, uint8_t* buffer, int32_t capacity) {
  return poromina::bench::ReplayLink::instance().recv(buffer, capacity);
}
int32_t network_info(int32_t) { return LINKWELL_INFO_NONE; }
// Reports the full length as sent and drops the bytes.
int32_t network_send(int32_t, const uint8_t*, int32_t length) { return length; }
int32_t network_forced_heartbeat(int32_t) { return 1; }
int64_t network_get_rtt(int32_t) { return 0; }

}  // extern "C"
