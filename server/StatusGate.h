#pragma once
// The door in front of the status file's HTTP server. A phone fetches the
// file once per start, so a connection is short; one that trickles its
// request, sends a body or sits idle must not hold a worker that others
// need. The gate takes the public connections itself, turns away an address
// that already holds too many, gives each connection a fixed time in all,
// finishes the TLS handshake itself (with a deadline of its own), and passes
// a request to the HTTP server on a private loopback port only once its head
// is complete and it is a GET or HEAD without a body. The worker then has the
// whole request at once and never waits for a client. When every place is
// taken, the oldest connection still in its handshake or head gives way to
// the newcomer, so slow clients from many addresses cannot keep the file
// from a client that asks at once.

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "server/Logger.h"
#include "server/ServerConfig.h"

namespace poromina::server {

struct GateRules {
  std::size_t connections_per_address = 8;
  std::size_t max_connections = 512;
  std::chrono::milliseconds connection_time{10'000};
  std::chrono::milliseconds handshake_time{5'000};  // TLS, within connection_time
  std::filesystem::path certificate_file;  // both set: the gate speaks TLS to clients
  std::filesystem::path private_key_file;
  bool tls() const { return !certificate_file.empty() && !private_key_file.empty(); }
};

class StatusGate {
 public:
  // Listens on `listen` and forwards to 127.0.0.1:`upstream_port`; nullptr
  // with a reason when it cannot listen or use the certificate.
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
  bool make_room();
  void left(const std::string& address);
  void note_refused(const std::string& why);
  void note(const std::string& why);  // a line at most every few seconds

  std::uint16_t upstream_port_ = 0;
  GateRules rules_;
  Logger& log_;
  std::uint16_t port_ = 0;
  std::optional<asio::ssl::context> tls_;
  std::map<std::string, std::size_t> per_address_;
  std::size_t open_ = 0;
  std::size_t giving_way_ = 0;  // of open_, closed to make room but not gone yet
  std::uint64_t next_id_ = 1;
  // Passages still in their handshake or head, oldest first: the ones that
  // give way when the gate is full.
  std::map<std::uint64_t, std::weak_ptr<Passage>> waiting_;
  std::size_t refused_ = 0;  // since the last line about them
  std::size_t made_room_ = 0;
  std::chrono::steady_clock::time_point refused_logged_at_{};
  // After the bookkeeping: passages still held by the context leave it as
  // the context goes.
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_};
  std::thread thread_;
};

}  // namespace poromina::server
