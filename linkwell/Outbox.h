#pragma once
// Frames waiting for a connection's writer. Any thread appends; the network
// thread takes everything at once, so many small messages go in one write.
//
// While the writer sleeps with nothing to write, it lends the socket to the
// outbox: a frame appended then is written straight away by the appending
// thread, without waking the network thread first. That wake-up would
// otherwise be a good part of a small message's round trip.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "linkwell/wire/Frame.h"

namespace linkwell {

class Outbox {
 public:
  using Clock = std::chrono::steady_clock;

  // A server that does not read would otherwise grow this without end: each
  // of its PINGs queues a PONG. Past this many unsent answers, or this much
  // in all (the client's own bursts may be large), the link is dead.
  static constexpr std::size_t kAnswerLimitBytes = 64 * 1024;
  static constexpr std::size_t kLimitBytes = 16 * 1024 * 1024;

  struct Batch {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> ping_nonces;  // PINGs inside `bytes`, to time them
    Clock::time_point written_directly_at{};  // the last frame written past the writer
  };

  // True when the writer must be woken: this is the first frame it has to
  // write since it last took. A frame written straight to a lent socket
  // needs no writer. PINGs always go through the writer, which times them.
  bool append(wire::Kind kind, std::span<const std::uint8_t> body,
              std::optional<std::uint64_t> ping_nonce = std::nullopt);
  // Leaves `into` holding what was pending (empty when nothing was), and
  // takes the socket back from the appenders.
  void take(Batch& into);
  // The writer has nothing to write and sleeps: appenders may write to `fd`
  // until the next take() or end_direct(). False when something came since
  // the last take; the writer then takes again instead of sleeping.
  bool lend_socket(int fd);
  // Before the socket closes or the last frames must be in order.
  void end_direct();
  bool over_limit();

 private:
  // With the lock held. False when the frame could not be written whole;
  // what was not written is then pending.
  bool write_directly(wire::Kind kind, std::span<const std::uint8_t> body);
  void add_pending(wire::Kind kind, std::span<const std::uint8_t> framed);

  std::mutex mutex_;
  Batch pending_;
  std::size_t pending_answer_bytes_ = 0;
  bool wake_due_ = false;
  int lent_fd_ = -1;  // the socket while the writer sleeps, else -1
  std::vector<std::uint8_t> direct_frame_;  // reused for every direct write
};

}  // namespace linkwell
