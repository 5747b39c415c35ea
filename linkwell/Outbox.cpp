#include "linkwell/Outbox.h"

#include <cassert>
#include <utility>

namespace linkwell {

bool Outbox::append(wire::Kind kind, std::span<const std::uint8_t> body,
                    std::optional<std::uint64_t> ping_nonce) {
  std::lock_guard lock(mutex_);
  const std::size_t before = pending_.bytes.size();
  const bool framed = wire::append_frame(pending_.bytes, kind, body);
  if (kind == wire::Kind::Pong) pending_answer_bytes_ += pending_.bytes.size() - before;
  assert(framed && "callers check message sizes before queuing");
  (void)framed;
  if (ping_nonce) pending_.ping_nonces.push_back(*ping_nonce);
  return !std::exchange(wake_due_, true);
}

bool Outbox::over_limit() {
  std::lock_guard lock(mutex_);
  return pending_answer_bytes_ > kAnswerLimitBytes || pending_.bytes.size() > kLimitBytes;
}

void Outbox::take(Batch& into) {
  into.bytes.clear();
  into.ping_nonces.clear();
  std::lock_guard lock(mutex_);
  std::swap(into, pending_);
  pending_answer_bytes_ = 0;
  wake_due_ = false;
}

}  // namespace linkwell
