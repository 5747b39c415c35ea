#include "server/ChatBroadcast.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "server/Connection.h"
#include "server/ServerMetrics.h"

namespace poromina::server {

ChatBroadcast::ChatBroadcast(asio::any_io_executor executor, std::chrono::milliseconds gather,
                             std::size_t writer_threads)
    : executor_(executor) {
  const std::size_t threads = std::max<std::size_t>(1, writer_threads);
  for (std::size_t i = 0; i < threads; ++i) {
    writers_.push_back(std::make_unique<BroadcastWriter>(
        executor_, "chat-write-" + std::to_string(i), lines_, gather,
        [this, alive = std::weak_ptr<int>(alive_)](const BroadcastSweep& sweep) {
          if (!alive.expired()) swept(sweep);
        }));
  }
}

ChatBroadcast::~ChatBroadcast() { stop(); }

BroadcastWriter& ChatBroadcast::writer_of(const Connection& connection) {
  return *writers_[connection.id() % writers_.size()];
}

void ChatBroadcast::join(Connection& connection) {
  if (stopped_) return;
  auto kept = connection.shared_from_this();
  const bool inserted = members_.emplace(connection.id(), std::move(kept)).second;
  assert(inserted);
  (void)inserted;
  // Lines not handed over yet go to it too: they were said after it was welcomed.
  writer_of(connection).join(&connection, lines_.end());
}

void ChatBroadcast::leave(Connection& connection) {
  const auto found = members_.find(connection.id());
  if (found == members_.end()) return;
  if (stopped_) {
    members_.erase(found);
    return;
  }
  // Released on the game thread once the writer has dropped it.
  writer_of(connection).leave(&connection, [this, id = connection.id(), alive = std::weak_ptr<int>(alive_)] {
    if (!alive.expired()) members_.erase(id);
  });
}

void ChatBroadcast::say(std::span<const std::uint8_t> message) {
  if (stopped_) return;
  if (!ring_.add(message, BroadcastRing::Clock::now())) return;
  if (hand_over_posted_) return;
  hand_over_posted_ = true;
  // Still a turn of its own: lines said in the same turn leave together.
  asio::post(executor_, [this, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired()) return;
    hand_over_posted_ = false;
    hand_over();
  });
}

void ChatBroadcast::set_gather(std::chrono::milliseconds gather) {
  for (auto& writer : writers_) writer->set_gather(gather);
}

// The lines said since the last hand-over, as batches of at most
// kRoundBytes; lines pushed out of the ring by a flood are gone.
void ChatBroadcast::hand_over() {
  if (stopped_) return;
  BroadcastRing::Seq seq = std::max(next_line_, ring_.first());
  while (seq < ring_.end()) {
    auto batch = std::make_shared<BroadcastBatch>();
    batch->first = lines_.end();
    for (; seq < ring_.end(); ++seq) {
      const auto frame = ring_.frame(seq);
      auto& round = batch->lines;
      if (!round.frames.empty() && round.frames.size() + frame.size() > kRoundBytes) break;
      round.frames.insert(round.frames.end(), frame.begin(), frame.end());
      round.line_ends.push_back(round.frames.size());
    }
    lines_.add(std::move(batch));
  }
  next_line_ = seq;
  for (auto& writer : writers_) writer->wake();
}

void ChatBroadcast::swept(const BroadcastSweep& sweep) {
  if (metrics_) metrics_->chat_round(sweep.lines, sweep.deliveries, sweep.took);
}

void ChatBroadcast::stop() {
  if (stopped_) return;
  stopped_ = true;
  for (auto& writer : writers_) writer->stop();
}

}  // namespace poromina::server
