#pragma once
// The recent broadcast lines (chat), each kept once as a DATA frame ready to
// be appended to a player's outbox, numbered in the order they were said. A
// player keeps only its place in the ring: saying a line costs the same at
// 20 players as at 20,000, and the lines a player has not had yet leave with
// its next write. Bounded in lines and bytes; a player that falls further
// behind than that loses the oldest lines.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace poromina::server {

struct BroadcastRingLimits {
  std::size_t lines = 512;
  std::size_t bytes = 512 * 1024;
};

class BroadcastRing {
 public:
  using Seq = std::uint64_t;
  using Clock = std::chrono::steady_clock;
  using Time = Clock::time_point;
  using Limits = BroadcastRingLimits;
  struct Taken {
    Seq next = 0;           // the reader's new place: the end of the ring
    std::size_t lines = 0;  // appended
    std::size_t lost = 0;   // fell out of the ring, or did not fit the room
  };

  explicit BroadcastRing(Limits limits = {}) : limits_(limits) {}

  // One message (not yet framed), said at `said_at`. False when it is no
  // valid DATA body; nothing is kept then.
  bool add(std::span<const std::uint8_t> message, Time said_at);
  // The oldest line still kept.
  Seq first() const { return first_; }
  // The place after the newest line: where a player who joins now starts.
  Seq end() const { return first_ + lines_.size(); }
  // The frame of a line still kept; empty otherwise.
  std::span<const std::uint8_t> frame(Seq seq) const {
    const Line* line = kept(seq);
    return line ? std::span<const std::uint8_t>(line->frame) : std::span<const std::uint8_t>();
  }
  // Bytes of the lines from `from` on that are still in the ring.
  std::size_t bytes_since(Seq from) const;
  // When the oldest line from `from` on that is still kept was said.
  std::optional<Time> oldest_since(Seq from) const;
  // Appends the lines from `from` on to `out` while their bytes fit `room`;
  // the first that does not fit and all after it are lost.
  Taken take_since(Seq from, std::vector<std::uint8_t>& out, std::size_t room) const;

 private:
  struct Line {
    Time said_at{};
    std::uint64_t bytes_before = 0;  // of every line ever added before this one
    std::vector<std::uint8_t> frame;
  };
  const Line* kept(Seq seq) const { return seq >= first_ && seq < end() ? &lines_[seq - first_] : nullptr; }

  Limits limits_;
  std::deque<Line> lines_;  // lines_[i] is number first_ + i
  Seq first_ = 0;
  std::uint64_t bytes_added_ = 0;  // every line ever added
  std::size_t bytes_kept_ = 0;
};

}  // namespace poromina::server
