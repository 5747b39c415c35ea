#pragma once
// Chat lines to every player online. A line is said once into the ring;
// the lines said in one turn go to the writer threads together, as one
// batch, and each writer sweeps its share of the players on its own (see
// BroadcastWriter): a writer that is done starts on the next lines at once,
// whatever the others are at. Lives on the game server's io_context.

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
  void set_gather(std::chrono::milliseconds gather);
  // Each writer's sweep counted there from now on.
  void set_metrics(ServerMetrics* metrics) { metrics_ = metrics; }
  // No more sweeps; the writer threads are joined.
  void stop();

  // At most this much of the lines goes in one batch; the rest follows in the next.
  static constexpr std::size_t kRoundBytes = BroadcastWriter::kSendBytes;

 private:
  void hand_over();
  void swept(const BroadcastSweep& sweep);
  BroadcastWriter& writer_of(const Connection& connection);

  asio::any_io_executor executor_;
  BroadcastRing ring_;
  BroadcastRing::Seq next_line_ = 0;  // the first line not handed to the writers
  BroadcastLines lines_;              // before writers_, which read it
  std::vector<std::unique_ptr<BroadcastWriter>> writers_;
  std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> members_;  // until their writer lets go
  ServerMetrics* metrics_ = nullptr;
  bool hand_over_posted_ = false;
  bool stopped_ = false;
  // Handlers still queued when this object goes find the token gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace poromina::server
