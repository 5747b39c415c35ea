#include "server/ChatBroadcast.h"

#include <algorithm>
#include <cassert>

#include "server/Connection.h"

namespace poromina::server {

ChatBroadcast::ChatBroadcast(asio::any_io_executor executor, std::chrono::milliseconds hold)
    : executor_(executor), pass_timer_(executor), hold_(hold) {}

void ChatBroadcast::join(Connection& connection) {
  assert(connection.roster_slot() == Connection::kNoSlot);
  connection.set_roster_slot(roster_.size());
  roster_.push_back(&connection);
  connection.join_broadcasts(ring_);
}

// A pass walks the roster by index over several turns: a player moved into
// a slot it has passed waits for the next pass.
void ChatBroadcast::leave(Connection& connection) {
  const std::size_t slot = connection.roster_slot();
  if (slot == Connection::kNoSlot) return;
  assert(slot < roster_.size() && roster_[slot] == &connection);
  roster_[slot] = roster_.back();
  roster_[slot]->set_roster_slot(slot);
  roster_.pop_back();
  connection.set_roster_slot(Connection::kNoSlot);
}

void ChatBroadcast::say(std::span<const std::uint8_t> message) {
  if (stopped_) return;
  last_said_ = BroadcastRing::Clock::now();
  if (!ring_.add(message, last_said_)) return;
  if (!pass_pending_) schedule_pass(std::min(hold_, kPassEvery));
}

void ChatBroadcast::stop() {
  stopped_ = true;
  pass_timer_.cancel();
}

void ChatBroadcast::schedule_pass(std::chrono::milliseconds after) {
  pass_pending_ = true;
  pass_timer_.expires_after(after);
  pass_timer_.async_wait([this, alive = std::weak_ptr<int>(alive_)](const asio::error_code& ec) {
    if (ec || alive.expired()) return;
    if (stopped_) {
      pass_pending_ = false;
      return;
    }
    pass_next_ = 0;
    pass_started_ = BroadcastRing::Clock::now();
    run_pass_slice();
  });
}

void ChatBroadcast::run_pass_slice() {
  const auto now = BroadcastRing::Clock::now();
  const std::size_t end = std::min(roster_.size(), pass_next_ + kPassSlice);
  std::size_t writes = 0;
  for (; pass_next_ < end && writes < kPassWrites; ++pass_next_) {
    Connection& connection = *roster_[pass_next_];
    if (!connection.broadcasts_due(now, hold_)) continue;
    connection.flush();
    ++writes;
  }
  if (pass_next_ < roster_.size()) {
    asio::post(executor_, [this, alive = std::weak_ptr<int>(alive_)] {
      if (!alive.expired() && !stopped_) run_pass_slice();
    });
    return;
  }
  // Another pass while some line may not be out everywhere yet.
  const bool said_during_pass = last_said_ >= pass_started_;
  if (!stopped_ && (said_during_pass || now - last_said_ <= hold_)) {
    schedule_pass(hold_.count() == 0 ? std::chrono::milliseconds(0) : kPassEvery);
  } else {
    pass_pending_ = false;
  }
}

}  // namespace poromina::server
