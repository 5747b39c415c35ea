#pragma once
// One thread that writes chat rounds to its share of the players. A round is
// one buffer of frames, made once on the game thread; the writer appends it
// to each of its connections with one send per player, so the game thread
// never spends a turn on thousands of socket writes. Everything the writer
// does arrives through its own io_context, in the order it was posted: a
// player joined before a round gets that round, a player left gets nothing
// after. `done` callbacks are posted back to the game thread.

#include <asio.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace poromina::server {

class Connection;

struct BroadcastRound {
  std::vector<std::uint8_t> frames;     // whole DATA frames, back to back
  std::vector<std::size_t> line_ends;   // where each line's frame ends in `frames`
};

class BroadcastWriter {
 public:
  BroadcastWriter(asio::any_io_executor game, std::string thread_name);
  ~BroadcastWriter();
  BroadcastWriter(const BroadcastWriter&) = delete;
  BroadcastWriter& operator=(const BroadcastWriter&) = delete;

  // The connection must stay alive until `left` has run on the game thread.
  void join(Connection* connection);
  void leave(Connection* connection, std::function<void()> left);
  void write(std::shared_ptr<const BroadcastRound> round, std::function<void()> done);
  // Joins the thread; whatever is still queued is dropped, callbacks included.
  void stop();

 private:
  void remove(Connection* connection);

  asio::any_io_executor game_;
  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<Connection*> roster_;  // touched on the writer thread only
  std::thread thread_;
};

}  // namespace poromina::server
