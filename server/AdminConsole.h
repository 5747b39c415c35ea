#pragma once
// The server's side of the operator's console: a Unix socket in the data
// folder (mode 0600, and a peer must be this server's own user or root),
// served by a thread of its own, one request at a time. The answers that
// block on the world's store (moderation, backup) are worked out on this
// thread, so the game thread never waits for them.

#include <asio.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/AdminRequest.h"
#include "server/Logger.h"

namespace poromina::server {

// What answers the requests; called on the console's thread.
class AdminHost {
 public:
  virtual ~AdminHost() = default;
  // The whole reply, its first line starting with "ok" or "error".
  virtual std::string answer(const AdminRequest& request) = 0;
};

class AdminConsole {
 public:
  // Listening on return, or nullptr with a reason. A socket file left by a
  // server that is gone is replaced; one that still answers is not.
  static std::unique_ptr<AdminConsole> start(const std::filesystem::path& socket_path, AdminHost& host, Logger& log,
                                             std::string* error);
  // Stops the thread and removes the socket file.
  ~AdminConsole();
  AdminConsole(const AdminConsole&) = delete;
  AdminConsole& operator=(const AdminConsole&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Runs `work` on the console's thread (after the request being answered).
  void post(std::function<void()> work);

 private:
  AdminConsole(std::filesystem::path path, AdminHost& host, Logger& log);
  asio::awaitable<void> accept_loop();
  asio::awaitable<void> serve(asio::local::stream_protocol::socket socket);
  bool peer_allowed(asio::local::stream_protocol::socket& socket, std::string& who);

  std::filesystem::path path_;
  AdminHost& host_;
  Logger& log_;
  asio::io_context io_{1};
  asio::local::stream_protocol::acceptor acceptor_{io_};
  std::thread thread_;
};

}  // namespace poromina::server
