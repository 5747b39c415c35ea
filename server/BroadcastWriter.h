#pragma once
// One thread that writes chat lines to its share of the players. The game
// thread hands lines over in batches, once, into `BroadcastLines`; each
// writer sweeps its roster on its own and gives every player, with one send,
// all the lines that player has not had yet. A line said while a sweep is
// under way goes to the players the sweep has not reached yet at once, and
// to the others in the next sweep, so a line waits at most about one sweep
// of its own writer, never for a slower writer. Sweeps start at least
// `gather` apart, so the cost follows the sweeps, not the lines. Everything
// the writer does arrives through its own io_context, in the order it was
// posted: a player left gets nothing after. Callbacks go to the game thread.

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/BroadcastRing.h"

namespace poromina::server {

class Connection;

// Lines back to back as whole DATA frames: what one send to a player carries.
struct BroadcastRound {
  std::vector<std::uint8_t> frames;    // whole DATA frames, back to back
  std::vector<std::size_t> line_ends;  // where each line's frame ends in `frames`
};

// The lines said in one turn of the game thread, numbered from `first`.
struct BroadcastBatch {
  BroadcastRing::Seq first = 0;
  BroadcastRound lines;
  BroadcastRing::Seq end() const { return first + lines.line_ends.size(); }
};

// The recent batches, shared by every writer: added on the game thread, read
// by the writers. Bounded like the ring; a player further behind than that
// loses the oldest lines.
class BroadcastLines {
 public:
  using Seq = BroadcastRing::Seq;
  explicit BroadcastLines(BroadcastRingLimits limits = {}) : limits_(limits) {}

  // Batches must follow one another without gaps.
  void add(std::shared_ptr<const BroadcastBatch> batch);
  // The place after the newest line; any thread.
  Seq end() const { return end_.load(std::memory_order_acquire); }
  // The batches kept now, oldest first.
  void copy(std::vector<std::shared_ptr<const BroadcastBatch>>& out) const;

 private:
  BroadcastRingLimits limits_;
  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<const BroadcastBatch>> batches_;  // under mutex_
  std::size_t lines_kept_ = 0;                                 // under mutex_
  std::size_t bytes_kept_ = 0;                                 // under mutex_
  std::atomic<Seq> end_{0};
};

// What one sweep did, for the server's figures.
struct BroadcastSweep {
  std::size_t lines = 0;       // new since the writer's sweep before
  std::size_t deliveries = 0;  // lines times the players they were sent to
  std::chrono::nanoseconds took{};
};

class BroadcastWriter {
 public:
  using Seq = BroadcastRing::Seq;
  // `swept` is posted to the game thread after every sweep that sent something.
  BroadcastWriter(asio::any_io_executor game, std::string thread_name, const BroadcastLines& lines,
                  std::chrono::milliseconds gather, std::function<void(const BroadcastSweep&)> swept);
  ~BroadcastWriter();
  BroadcastWriter(const BroadcastWriter&) = delete;
  BroadcastWriter& operator=(const BroadcastWriter&) = delete;

  // The connection gets the lines from `from` on, and must stay alive until
  // `left` has run on the game thread.
  void join(Connection* connection, Seq from);
  void leave(Connection* connection, std::function<void()> left);
  // New lines are in `lines`: a sweep follows (one, however many wakes come
  // before it starts). Any thread.
  void wake();
  void set_gather(std::chrono::milliseconds gather);
  // Joins the thread; whatever is still queued is dropped, callbacks included.
  void stop();

  // At most this much of the lines goes in one send; the rest waits for the next sweep.
  static constexpr std::size_t kSendBytes = 64 * 1024;

 private:
  struct Member {
    Connection* connection = nullptr;
    Seq next = 0;  // the first line it has not had
  };
  using Clock = std::chrono::steady_clock;

  void remove(Connection* connection);
  void sweep();
  std::size_t deliver(Member& member);
  const BroadcastRound& lines_from(Seq from, Seq& taken_end);
  void refresh();

  asio::any_io_executor game_;
  const BroadcastLines& lines_;
  std::function<void(const BroadcastSweep&)> swept_;
  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::steady_timer pace_;
  std::atomic<bool> sweep_due_{false};  // a sweep is posted or waits for its pace
  // Touched on the writer thread only:
  std::chrono::milliseconds gather_;
  std::vector<Member> roster_;
  Clock::time_point last_sweep_{};
  Seq swept_end_ = 0;  // what the sweep before saw
  std::vector<std::shared_ptr<const BroadcastBatch>> kept_;  // a copy of lines_, refreshed when it grows
  Seq kept_end_ = 0;
  BroadcastRound built_;  // the lines from built_from_ to built_end_, as one send
  Seq built_from_ = 0;
  Seq built_end_ = 0;
  bool built_full_ = false;  // kSendBytes reached before built_end_
  std::thread thread_;
};

}  // namespace poromina::server
