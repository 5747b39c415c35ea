#include "server/ChatBroadcast.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "server/Connection.h"
#include "server/ServerMetrics.h"

namespace poromina::server {

ChatBroadcast::ChatBroadcast(asio::any_io_executor executor, std::chrono::milliseconds gather,
                             std::size_t writer_threads)
    : executor_(executor), round_timer_(executor), gather_(gather) {
  const std::size_t threads = std::max<std::size_t>(1, writer_threads);
  for (std::size_t i = 0; i < threads; ++i) {
    writers_.push_back(std::make_unique<BroadcastWriter>(executor_, "chat-write-" + std::to_string(i)));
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
  writer_of(connection).join(&connection);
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
  schedule_round();
}

// A round starts when the one before is done and `gather` has passed since
// it started; until then new lines wait, and go out together.
void ChatBroadcast::schedule_round() {
  if (round_scheduled_ || writers_busy_ > 0 || stopped_ || next_line_ >= ring_.end()) return;
  round_scheduled_ = true;
  const auto at = round_started_ + gather_;
  const auto go = [this, alive = std::weak_ptr<int>(alive_)](const asio::error_code& ec) {
    if (ec || alive.expired()) return;
    round_scheduled_ = false;
    start_round();
  };
  if (at <= BroadcastRing::Clock::now()) {
    // Still a turn of its own: lines said in the same turn leave together.
    asio::post(executor_, [go] { go(asio::error_code()); });
  } else {
    round_timer_.expires_at(at);
    round_timer_.async_wait(go);
  }
}

void ChatBroadcast::start_round() {
  if (stopped_ || next_line_ >= ring_.end()) return;
  auto round = std::make_shared<BroadcastRound>();
  // Lines pushed out of the ring by a flood are gone; what does not fit
  // this round waits for the next.
  BroadcastRing::Seq seq = std::max(next_line_, ring_.first());
  for (; seq < ring_.end(); ++seq) {
    const auto frame = ring_.frame(seq);
    if (!round->frames.empty() && round->frames.size() + frame.size() > kRoundBytes) break;
    round->frames.insert(round->frames.end(), frame.begin(), frame.end());
    round->line_ends.push_back(round->frames.size());
  }
  next_line_ = seq;
  round_started_ = BroadcastRing::Clock::now();
  round_lines_ = round->line_ends.size();
  round_recipients_ = members_.size();
  writers_busy_ = writers_.size();
  for (auto& writer : writers_) {
    writer->write(round, [this, alive = std::weak_ptr<int>(alive_)] {
      if (!alive.expired()) round_done();
    });
  }
}

void ChatBroadcast::round_done() {
  assert(writers_busy_ > 0);
  if (--writers_busy_ > 0) return;
  if (metrics_) metrics_->chat_round(round_lines_, round_recipients_, BroadcastRing::Clock::now() - round_started_);
  schedule_round();
}

void ChatBroadcast::stop() {
  if (stopped_) return;
  stopped_ = true;
  round_timer_.cancel();
  for (auto& writer : writers_) writer->stop();
}

}  // namespace poromina::server
