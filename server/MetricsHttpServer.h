#pragma once
// /metrics in Prometheus's text format on the [admin] listen address, on
// cpp-httplib with a thread or two of its own. Meant for a loopback or
// monitoring network: it is not behind the status port's gate and answers
// nothing but GET /metrics.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "server/Logger.h"
#include "server/ServerConfig.h"
#include "server/ServerMetrics.h"

namespace httplib {
class Server;
}

namespace poromina::server {

inline constexpr const char* kMetricsPath = "/metrics";

class MetricsHttpServer {
 public:
  static std::unique_ptr<MetricsHttpServer> start(const Endpoint& listen, ServerMetrics& metrics, Logger& log,
                                                  std::string* error);
  ~MetricsHttpServer();
  MetricsHttpServer(const MetricsHttpServer&) = delete;
  MetricsHttpServer& operator=(const MetricsHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  void stop();

 private:
  MetricsHttpServer() = default;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::uint16_t port_ = 0;
};

}  // namespace poromina::server
