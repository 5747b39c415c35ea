#pragma once
// A TCP proxy on 127.0.0.1 between the client and a server, for the faults a
// phone's network makes: it passes bytes through, and on command delays
// them, holds them (the link goes silent, nothing is lost), or cuts every
// connection. Runs on a thread of its own; commands may come from any thread.

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace poromina::drills {

class FaultProxy {
 public:
  FaultProxy();  // listening at once; set the upstream before clients connect
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  std::uint16_t port() const { return port_; }
  void set_upstream(std::uint16_t port) { upstream_port_ = port; }

  void pass() { holding_ = false; }
  void hold() { holding_ = true; }                 // bytes wait in the proxy until pass()
  void delay(std::chrono::milliseconds by) { delay_ms_ = static_cast<int>(by.count()); }
  void cut();                                      // closes every connection now
  int connections_seen() const { return accepted_; }

 private:
  struct Pair;
  asio::awaitable<void> accept_loop();
  asio::awaitable<void> run_pair(std::shared_ptr<Pair> pair);
  asio::awaitable<void> pump(std::shared_ptr<Pair> pair, asio::ip::tcp::socket& from, asio::ip::tcp::socket& to);

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_};
  std::uint16_t port_ = 0;
  std::atomic<std::uint16_t> upstream_port_{0};
  std::atomic<bool> holding_{false};
  std::atomic<int> delay_ms_{0};
  std::atomic<int> accepted_{0};
  std::vector<std::weak_ptr<Pair>> pairs_;  // on the proxy's thread only
  std::thread thread_;
};

}  // namespace poromina::drills
