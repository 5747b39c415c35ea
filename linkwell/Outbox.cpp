#include "linkwell/Outbox.h"

#include <cassert>
#include <utility>

namespace linkwell {

bool Outbox::append(wire::Kind kind, std::span<const std::uint8_t> body,
                    std::optional<std::uint64_t> ping_nonce) {
  std::lock_guard lock(mutex_);
  const bool framed = wire::append_frame(pending_.bytes, kind, body);
  assert(framed && "callers check message sizes before queuing");
  (void)framed;
  if (ping_nonce) pending_.ping_nonces.push_back(*ping_nonce);
  return !std::exchange(wake_due_, true);
}

void Outbox::take(Batch& into) {
  into.bytes.clear();
  into.ping_nonces.clear();
  std::lock_guard lock(mutex_);
  std::swap(into, pending_);
  wake_due_ = false;
}

}  // namespace linkwell
