#pragma once
// Frames waiting for a connection's writer. Any thread appends; the network
// thread takes everything at once, so many small messages go in one write.

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "linkwell/wire/Frame.h"

namespace linkwell {

class Outbox {
 public:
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

 private:
  std::mutex mutex_;
  Batch pending_;
  bool wake_due_ = false;
};

}  // namespace linkwell
