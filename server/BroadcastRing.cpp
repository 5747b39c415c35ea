/*
 * Stores lines as finished frames in a deque and serves readers by line number. Adding may drop
 * lines from the front, and first_ advances with each one, so line n stays at index n - first_.
 * Readers keep their own place; reading changes nothing here.
 */
#include "server/BroadcastRing.h"

#include <algorithm>

#include "linkwell/wire/Frame.h"

namespace poromina::server {

bool BroadcastRing::add(std::span<const std::uint8_t> message, Time said_at) {
  // Takes the byte total before this frame is added to it, which bytes_since() relies on.
  Line line{said_at, bytes_added_, {}};
  line.frame.reserve(message.size() + 8);
  if (message.empty() || message.size() > linkwell::wire::kMaxMessage ||
      !linkwell::wire::append_frame(line.frame, linkwell::wire::Kind::Data, message)) return false;
  bytes_added_ += line.frame.size();
  bytes_kept_ += line.frame.size();
  lines_.push_back(std::move(line));
  // The newest line stays even when it alone exceeds the byte limit.
  while (lines_.size() > 1 && (lines_.size() > limits_.lines || bytes_kept_ > limits_.bytes)) {
    bytes_kept_ -= lines_.front().frame.size();
    lines_.pop_front();
    ++first_;
  }
  return true;
}

std::size_t BroadcastRing::bytes_since(Seq from) const {
  const Line* line = kept(std::max(from, first_));
  // One subtraction replaces a walk: with 1000 bytes added in all and 300 before this line, 700
  // remain.
  return line ? static_cast<std::size_t>(bytes_added_ - line->bytes_before) : 0;
}

std::optional<BroadcastRing::Time> BroadcastRing::oldest_since(Seq from) const {
  const Line* line = kept(std::max(from, first_));
  if (!line) return std::nullopt;
  return line->said_at;
}

BroadcastRing::Taken BroadcastRing::take_since(Seq from, std::vector<std::uint8_t>& out, std::size_t room) const {
  Taken taken{end(), 0, 0};
  if (from >= end()) return taken;
  if (from < first_) {
    // A reader at 3 when first_ is 10 has lost 7 lines and continues at 10.
    taken.lost = static_cast<std::size_t>(first_ - from);
    from = first_;
  }
  for (Seq seq = from; seq < end(); ++seq) {
    const auto& frame = lines_[seq - first_].frame;
    if (frame.size() > room) {
      // Counts this line and all after it; `next` is already the end, so they are not offered
      // again.
      taken.lost += static_cast<std::size_t>(end() - seq);
      break;
    }
    out.insert(out.end(), frame.begin(), frame.end());
    room -= frame.size();
    ++taken.lines;
  }
  return taken;
}

}  // namespace poromina::server
