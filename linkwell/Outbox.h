#pragma once
// Frames waiting for a connection's writer. Any thread appends; the network
// thread takes everything at once, so many small messages go in one write.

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
  // A server that does not read would otherwise grow this without end: each
  // of its PINGs queues a PONG. Past this many unsent answers, or this much
  // in all (the client's own bursts may be large), the link is dead.
  static constexpr std::size_t kAnswerLimitBytes = 64 * 1024;
  static constexpr std::size_t kLimitBytes = 16 * 1024 * 1024;

  struct Batch {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> ping_nonces;  // PINGs inside `bytes`, to time them
  };

  // True when this is the first frame since the writer last took, i.e. the
  // writer may be asleep and needs waking.
  bool append(wire::Kind kind, std::span<const std::uint8_t> body,
              std::optional<std::uint64_t> ping_nonce = std::nullopt);
  // Leaves `into` holding what was pending (empty when nothing was).
  void take(Batch& into);
  bool over_limit();

 private:
  std::mutex mutex_;
  Batch pending_;
  std::size_t pending_answer_bytes_ = 0;
  bool wake_due_ = false;
};

}  // namespace linkwell
