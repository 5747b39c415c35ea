#pragma once
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace poromina::platform::testing {

// An httplib server on 127.0.0.1 and a free port, serving from its own thread
// until destroyed. Handlers that must stall wait on hold(), which the
// destructor releases, so that shutting down never waits out a sleep.
class TestServer {
 public:
  // Add routes to server() before start().
  explicit TestServer(std::unique_ptr<httplib::Server> server, bool tls);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Server& server() { return *server_; }
  bool start();
  std::string url(std::string_view path) const;
  void hold(std::chrono::milliseconds at_most);

 private:
  std::unique_ptr<httplib::Server> server_;
  const bool tls_;
  int port_{-1};
  std::thread thread_{};
  std::mutex mutex_;
  std::condition_variable released_changed_;
  bool released_{false};
};

// A bound but not listening socket: connecting to its port is refused, and
// holding it keeps anyone else from taking the port meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int socket_{-1};
  int port_{-1};
};

}  // namespace poromina::platform::testing
