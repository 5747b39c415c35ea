#pragma once
// A game server that means harm, for the client's drills. It serves the
// status file, welcomes the client, and then plays one act per connection:
// a burst of broken and wrong frames and messages, a DATA flood, a PING
// flood while it reads nothing, a frame cut off by the close. Connections
// after the scripted ones behave.

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace poromina::drills {

// One message the client's analysis must refuse (logged) or skip quietly.
struct HostileMessage {
  std::vector<std::uint8_t> bytes;
  bool logged = false;
};
// Every server code with bad lengths, negative counts and lengths at the
// boundaries, short messages, random bodies, and codes the client does not know.
std::vector<HostileMessage> hostile_messages(unsigned seed);

class HostileServer {
 public:
  enum class Act {
    Behave,         // answers PINGs, reads everything
    BadMessages,    // frames and messages the client must refuse, then behaves
    DataFlood,      // kFloodMessages DATA at once, then behaves
    DroppedFlood,   // kDroppedFloodMessages copies of one message the client drops and logs, then behaves
    PingFlood,      // PINGs without end, reading nothing
    CutMidFrame,    // half a frame, then the close
  };
  static constexpr int kFloodMessages = 8000;
  static constexpr int kFloodCode = 0x0400;  // unknown to the client, used by the flood alone
  static constexpr int kDroppedFloodMessages = 100'000;

  // `acts[i]` for the i-th connection, each after the client's first message.
  explicit HostileServer(std::vector<std::vector<Act>> acts);
  ~HostileServer();
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  std::string status_url() const;
  // Messages of the bad burst that the client must log, once sent.
  int logged_messages_sent() const { return logged_sent_; }
  int connections() const { return connections_; }

 private:
  class Session;
  asio::awaitable<void> accept_loop();

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_};
  std::uint16_t game_port_ = 0;
  std::vector<std::vector<Act>> acts_;
  std::atomic<int> connections_{0};
  std::atomic<int> logged_sent_{0};
  std::unique_ptr<httplib::Server> status_;
  std::uint16_t status_port_ = 0;
  std::thread status_thread_;
  std::thread thread_;
};

}  // namespace poromina::drills
