/*
 * Passes frames from the appending threads to the connection's writer under one mutex. While
 * lend_socket() is in force, append() sends a frame itself; otherwise frames gather in pending_
 * until take() swaps them out. wake_due_ lets only the first frame queued since a take ask for a
 * wake-up.
 */
#include "linkwell/Outbox.h"

#include <sys/socket.h>

#include <cassert>
#include <cerrno>
#include <utility>

namespace linkwell {

bool Outbox::append(wire::Kind kind, std::span<const std::uint8_t> body,
                    std::optional<std::uint64_t> ping_nonce) {
  std::lock_guard lock(mutex_);
  if (lent_fd_ >= 0 && !ping_nonce && pending_.bytes.empty()) {
    if (write_directly(kind, body)) return false;
  } else {
    lent_fd_ = -1;  // nothing may overtake what is pending
    const std::size_t before = pending_.bytes.size();
    const bool framed = wire::append_frame(pending_.bytes, kind, body);
    assert(framed && "callers check message sizes before queuing");
    (void)framed;
    if (kind == wire::Kind::Pong) pending_answer_bytes_ += pending_.bytes.size() - before;
    if (ping_nonce) pending_.ping_nonces.push_back(*ping_nonce);
  }
  return !std::exchange(wake_due_, true);
}

bool Outbox::write_directly(wire::Kind kind, std::span<const std::uint8_t> body) {
  direct_frame_.clear();
  const bool framed = wire::append_frame(direct_frame_, kind, body);
  assert(framed && "callers check message sizes before queuing");
  (void)framed;
  std::size_t written = 0;
  while (written < direct_frame_.size()) {
    // The mutex is held, so the call must not block; a closed peer gives an error instead of
    // SIGPIPE.
    const ssize_t sent = ::send(lent_fd_, direct_frame_.data() + written, direct_frame_.size() - written,
                                MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) break;  // a full socket or an error: the writer finds out which
    written += static_cast<std::size_t>(sent);
  }
  if (written > 0) pending_.written_directly_at = Clock::now();
  if (written == direct_frame_.size()) return true;
  // Part of the frame may be out already, so later frames must queue behind the rest: with 60 of
  // 100 bytes sent, the last 40 become pending.
  lent_fd_ = -1;
  add_pending(kind, std::span(direct_frame_).subspan(written));
  return false;
}

void Outbox::add_pending(wire::Kind kind, std::span<const std::uint8_t> framed) {
  pending_.bytes.insert(pending_.bytes.end(), framed.begin(), framed.end());
  // Only the unsent part of a PONG counts towards the answer limit.
  if (kind == wire::Kind::Pong) pending_answer_bytes_ += framed.size();
}

bool Outbox::lend_socket(int fd) {
  std::lock_guard lock(mutex_);
  if (!pending_.bytes.empty() || wake_due_) return false;
  lent_fd_ = fd;
  return true;
}

void Outbox::end_direct() {
  std::lock_guard lock(mutex_);
  lent_fd_ = -1;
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
  // The swap moved the stamp out with the batch; copying it back keeps the last direct write known
  // across takes.
  pending_.written_directly_at = into.written_directly_at;
  pending_answer_bytes_ = 0;
  wake_due_ = false;
  lent_fd_ = -1;
}

}  // namespace linkwell
