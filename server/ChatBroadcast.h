#pragma once
// Chat lines to every player online. A line is said once into the ring; a
// round takes every line said since the round before into one buffer, and
// the writer threads append that buffer to each of their players with one
// send per player. A lone line starts its round at once; lines said while a
// round is out, or within `gather` of the last round's start, leave together
// in the next, so the cost follows the rounds, not the lines, and a line
// waits at most about two rounds. Lives on the game server's io_context.

#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "server/BroadcastRing.h"
#include "server/BroadcastWriter.h"

namespace poromina::server {

class Connection;
class ServerMetrics;

class ChatBroadcast {
 public:
  ChatBroadcast(asio::any_io_executor executor, std::chrono::milliseconds gather, std::size_t writer_threads);
  ~ChatBroadcast();
  ChatBroadcast(const ChatBroadcast&) = delete;
  ChatBroadcast& operator=(const ChatBroadcast&) = delete;

  // A welcomed player gets the rounds from the next one on; `leave` must
  // come when the connection starts closing. The connection is kept alive
  // until its writer has let it go.
  void join(Connection& connection);
  void leave(Connection& connection);
  void say(std::span<const std::uint8_t> message);
  void set_gather(std::chrono::milliseconds gather) { gather_ = gather; }
  // Each round counted there from now on.
  void set_metrics(ServerMetrics* metrics) { metrics_ = metrics; }
  // No more rounds; the writer threads are joined.
  void stop();

  // At most this much of the lines goes in one round; the rest waits for the next.
  static constexpr std::size_t kRoundBytes = 64 * 1024;

 private:
  void schedule_round();
  void start_round();
  void round_done();
  BroadcastWriter& writer_of(const Connection& connection);

  asio::any_io_executor executor_;
  asio::steady_timer round_timer_;
  std::chrono::milliseconds gather_;
  BroadcastRing ring_;
  BroadcastRing::Seq next_line_ = 0;  // the first line no round has taken
  std::vector<std::unique_ptr<BroadcastWriter>> writers_;
  std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> members_;  // until their writer lets go
  std::size_t writers_busy_ = 0;
  BroadcastRing::Time round_started_{};
  ServerMetrics* metrics_ = nullptr;
  std::size_t round_lines_ = 0;       // of the round out
  std::size_t round_recipients_ = 0;  // players joined when it started
  bool round_scheduled_ = false;
  bool stopped_ = false;
  // Handlers still queued when this object goes find the token gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace poromina::server
