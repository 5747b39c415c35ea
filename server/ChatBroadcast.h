#pragma once
// Chat lines to every player online. A line is said once into the ring; each
// player's connection takes the lines it has not had with its next write (a
// playing client asks every 3 s), so a line costs no socket write of its own.
// A pass over the players every quarter second writes the lines that have
// waited `hold` (or pile up) for players who asked for nothing meanwhile.
// With `hold` zero the pass runs as soon as a line is said. Lives on the game
// server's io_context.

#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "server/BroadcastRing.h"

namespace poromina::server {

class Connection;

class ChatBroadcast {
 public:
  ChatBroadcast(asio::any_io_executor executor, std::chrono::milliseconds hold);
  ChatBroadcast(const ChatBroadcast&) = delete;
  ChatBroadcast& operator=(const ChatBroadcast&) = delete;

  // A welcomed player gets the lines said from now on; `leave` must come
  // before the connection goes.
  void join(Connection& connection);
  void leave(Connection& connection);
  void say(std::span<const std::uint8_t> message);
  void set_hold(std::chrono::milliseconds hold) { hold_ = hold; }
  // No more passes: a pending one would keep the loop from running dry.
  void stop();

  static constexpr std::chrono::milliseconds kPassEvery{250};
  // Per turn of the loop: players looked at, and writes (each a socket
  // write, tens of microseconds), so answers to the others slip in between.
  static constexpr std::size_t kPassSlice = 1024;
  static constexpr std::size_t kPassWrites = 64;

 private:
  void schedule_pass(std::chrono::milliseconds after);
  void run_pass_slice();

  asio::any_io_executor executor_;
  asio::steady_timer pass_timer_;
  std::chrono::milliseconds hold_;
  BroadcastRing ring_;
  std::vector<Connection*> roster_;  // every joined connection; each knows its slot
  std::size_t pass_next_ = 0;
  BroadcastRing::Time pass_started_{};
  BroadcastRing::Time last_said_{};
  bool pass_pending_ = false;
  bool stopped_ = false;
  // Handlers still queued when this object goes find the token gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace poromina::server
