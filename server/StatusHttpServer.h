#pragma once
// Serves the status file over HTTP, or over HTTPS when a certificate and key
// are configured, on threads of its own, behind a StatusGate (which speaks
// the TLS; the workers behind it only ever see whole plain requests). With a
// web root, the browser game's page and its files too, and /link.json.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "server/Logger.h"
#include "server/ServerConfig.h"
#include "server/StatusBoard.h"
#include "server/StatusGate.h"
#include "server/WebRoot.h"

namespace httplib {
class Server;
}

namespace poromina::server {

class ServerMetrics;

inline constexpr const char* kStatusPath = "/minformation/mossbank11.txt";

class StatusHttpServer {
 public:
  // Bound and serving on return, or nullptr with a reason. `link` is the
  // WebSocket listener that /link.json names; none: it answers 404.
  static std::unique_ptr<StatusHttpServer> start(const StatusConfig& config, const StatusBoard& board,
                                                 std::optional<LinkAddress> link, Logger& log, std::string* error,
                                                 ServerMetrics* metrics = nullptr);
  ~StatusHttpServer();
  StatusHttpServer(const StatusHttpServer&) = delete;
  StatusHttpServer& operator=(const StatusHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  bool tls() const { return tls_; }
  // "http://host:port/path" (or https) of the status file.
  std::string url() const;
  // "http://host:port/" (or https): the page, when there is a web root.
  std::string page_url() const;
  void stop();

 private:
  StatusHttpServer() = default;

  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<StatusGate> gate_;  // the public side; the server listens on a private port
  std::thread thread_;
  std::string host_;
  std::uint16_t port_ = 0;
  bool tls_ = false;
};

}  // namespace poromina::server
