#include "server/BroadcastWriter.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>

#include "server/Connection.h"

namespace poromina::server {
namespace {

// The weakest nice value on Linux, where it applies per thread, so only the writer yields.
constexpr int kWriterNiceness = 19;

}  // namespace

void BroadcastLines::add(std::shared_ptr<const BroadcastBatch> batch) {
  assert(batch && !batch->lines.line_ends.empty());
  const std::lock_guard lock(mutex_);
  assert(batch->first == end_.load(std::memory_order_relaxed));
  lines_kept_ += batch->lines.line_ends.size();
  bytes_kept_ += batch->lines.frames.size();
  const Seq end = batch->end();
  batches_.push_back(std::move(batch));
  while (batches_.size() > 1 && (lines_kept_ > limits_.lines || bytes_kept_ > limits_.bytes)) {
    lines_kept_ -= batches_.front()->lines.line_ends.size();
    bytes_kept_ -= batches_.front()->lines.frames.size();
    batches_.pop_front();
  }
  end_.store(end, std::memory_order_release);
}

void BroadcastLines::copy(std::vector<std::shared_ptr<const BroadcastBatch>>& out) const {
  const std::lock_guard lock(mutex_);
  out.assign(batches_.begin(), batches_.end());
}

BroadcastWriter::BroadcastWriter(asio::any_io_executor game, std::string thread_name, const BroadcastLines& lines,
                                 std::chrono::milliseconds gather, std::function<void(const BroadcastSweep&)> swept)
    : game_(std::move(game)),
      lines_(lines),
      swept_(std::move(swept)),
      work_(asio::make_work_guard(io_)),
      pace_(io_),
      gather_(gather),
      swept_end_(lines.end()),
      kept_end_(lines.end()) {
  thread_ = std::thread([this, name = std::move(thread_name)] {
    // Named so that per-thread CPU can be read from /proc (15 characters at most).
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    // When cores are short the game thread's answers go first: a chat line
    // may take some milliseconds longer, an answer should not.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWriterNiceness);
    io_.run();
  });
}

BroadcastWriter::~BroadcastWriter() { stop(); }

void BroadcastWriter::stop() {
  // Makes a second call do nothing, as when the destructor follows an explicit stop().
  if (!thread_.joinable()) return;
  work_.reset();
  io_.stop();
  thread_.join();
}

void BroadcastWriter::join(Connection* connection, Seq from) {
  asio::post(io_, [this, connection, from] {
    assert(connection->roster_slot() == Connection::kNoSlot);
    connection->set_roster_slot(roster_.size());
    roster_.push_back(Member{connection, from});
  });
}

void BroadcastWriter::leave(Connection* connection, std::function<void()> left) {
  asio::post(io_, [this, connection, left = std::move(left)]() mutable {
    remove(connection);
    // Posted after the removal, so no later round here uses the pointer once `left` runs.
    asio::post(game_, std::move(left));
  });
}

void BroadcastWriter::remove(Connection* connection) {
  const std::size_t slot = connection->roster_slot();
  if (slot == Connection::kNoSlot) return;
  assert(slot < roster_.size() && roster_[slot].connection == connection);
  roster_[slot] = roster_.back();
  roster_[slot].connection->set_roster_slot(slot);
  roster_.pop_back();
  connection->set_roster_slot(Connection::kNoSlot);
}

void BroadcastWriter::set_gather(std::chrono::milliseconds gather) {
  asio::post(io_, [this, gather] { gather_ = gather; });
}

void BroadcastWriter::wake() {
  if (sweep_due_.exchange(true, std::memory_order_acq_rel)) return;
  asio::post(io_, [this] {
    const auto at = last_sweep_ + gather_;
    if (Clock::now() >= at) {
      sweep();
      return;
    }
    pace_.expires_at(at);
    pace_.async_wait([this](const asio::error_code& ec) {
      if (!ec) sweep();
    });
  });
}

// One pass over the roster. Lines that come while it runs go to the players
// it has not reached yet; a wake during the pass brings the next one for
// the players it has passed.
void BroadcastWriter::sweep() {
  sweep_due_.store(false, std::memory_order_release);
  last_sweep_ = Clock::now();
  std::size_t deliveries = 0;
  bool held_back = false;  // someone still has lines the send could not carry
  for (Member& member : roster_) {
    deliveries += deliver(member);
    if (member.next < lines_.end()) held_back = true;
  }
  const Seq end = kept_end_;
  BroadcastSweep figures{static_cast<std::size_t>(end - swept_end_), deliveries, Clock::now() - last_sweep_};
  swept_end_ = end;
  if (deliveries > 0 && swept_) asio::post(game_, [swept = swept_, figures] { swept(figures); });
  if (held_back) wake();
}

// Everything the member has not had, in one send (up to kSendBytes).
std::size_t BroadcastWriter::deliver(Member& member) {
  if (member.next >= lines_.end()) return 0;
  Seq taken_end = member.next;
  const BroadcastRound& send = lines_from(member.next, taken_end);
  member.next = taken_end;
  if (send.line_ends.empty()) return 0;
  member.connection->write_broadcast(send);
  return send.line_ends.size();
}

void BroadcastWriter::refresh() {
  const Seq end = lines_.end();
  if (end == kept_end_) return;
  lines_.copy(kept_);
  kept_end_ = kept_.empty() ? end : kept_.back()->end();
}

// The lines from `from` on as one buffer, kept for the next member that
// needs the same ones. Lines that fell out of the kept batches are skipped.
const BroadcastRound& BroadcastWriter::lines_from(Seq from, Seq& taken_end) {
  refresh();
  const Seq first = kept_.empty() ? kept_end_ : kept_.front()->first;
  from = std::max(from, first);
  // Built for an earlier member: still right unless more lines came since and there is room for them.
  if (from == built_from_ && (built_end_ == kept_end_ || built_full_)) {
    taken_end = built_end_;
    return built_;
  }
  built_.frames.clear();
  built_.line_ends.clear();
  built_from_ = from;
  Seq seq = from;
  for (const auto& batch : kept_) {
    if (batch->end() <= seq) continue;
    std::size_t line_start = seq == batch->first ? 0 : batch->lines.line_ends[seq - batch->first - 1];
    bool full = false;
    for (std::size_t i = static_cast<std::size_t>(seq - batch->first); i < batch->lines.line_ends.size(); ++i) {
      const std::size_t line_end = batch->lines.line_ends[i];
      if (!built_.frames.empty() && built_.frames.size() + (line_end - line_start) > kSendBytes) {
        full = true;
        break;
      }
      built_.frames.insert(built_.frames.end(), batch->lines.frames.begin() + static_cast<std::ptrdiff_t>(line_start),
                           batch->lines.frames.begin() + static_cast<std::ptrdiff_t>(line_end));
      built_.line_ends.push_back(built_.frames.size());
      line_start = line_end;
      ++seq;
    }
    if (full) break;
  }
  built_end_ = seq;
  built_full_ = seq < kept_end_;
  taken_end = seq;
  return built_;
}

}  // namespace poromina::server
