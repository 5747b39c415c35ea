#pragma once
// The door in front of the status file's HTTP server. A phone fetches the
// file once per start, so a connection is short; one that trickles its
// request or sits idle must not hold a worker that others need. The gate
// takes the public connections itself, turns away an address that already
// holds too many, gives each connection a fixed time in all, and passes the
// bytes on to the HTTP server on a private loopback port. Over plain HTTP it
// passes a request on only once its head is complete, so a slow client never
// occupies a worker at all.

#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "server/Logger.h"
#include "server/ServerConfig.h"

namespace poromina::server {

struct GateRules {
  std::size_t connections_per_address = 8;
  std::size_t max_connections = 512;
  std::chrono::milliseconds connection_time{10'000};
  bool wait_for_request_head = true;  // plain HTTP: the head can be seen
};

class StatusGate {
 public:
  // Listens on `listen` and forwards to 127.0.0.1:`upstream_port`; nullptr
  // with a reason when it cannot listen.
  static std::unique_ptr<StatusGate> start(const Endpoint& listen, std::uint16_t upstream_port, GateRules rules,
                                           Logger& log, std::string* error);
  ~StatusGate();
  StatusGate(const StatusGate&) = delete;
  StatusGate& operator=(const StatusGate&) = delete;

  std::uint16_t port() const { return port_; }
  void stop();

 private:
  class Passage;
  StatusGate(std::uint16_t upstream_port, GateRules rules, Logger& log);

  asio::awaitable<void> accept_loop();
  bool let_in(const std::string& address);
  void left(const std::string& address);
  void note_refused(const std::string& why);

  std::uint16_t upstream_port_ = 0;
  GateRules rules_;
  Logger& log_;
  std::uint16_t port_ = 0;
  std::map<std::string, std::size_t> per_address_;
  std::size_t open_ = 0;
  std::size_t refused_ = 0;  // since the last line about them
  std::chrono::steady_clock::time_point refused_logged_at_{};
  // After the bookkeeping: passages still held by the context leave it as
  // the context goes.
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_};
  std::thread thread_;
};

}  // namespace poromina::server
