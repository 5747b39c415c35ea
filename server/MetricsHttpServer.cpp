/*
 * Serves the text of a ServerMetrics over HTTP from threads apart from the caller's. start()
 * configures the server, binds the port, and only then launches the thread that listens, so a bind
 * failure is reported to the caller directly. The returned object owns both server and thread, and
 * stopping it ends the first before joining the second.
 */
#include "server/MetricsHttpServer.h"

#include <httplib.h>

#include <chrono>

#include "server/HttpExclusivePort.h"

namespace poromina::server {
namespace {

// A scraper or two, and an operator's curl.
constexpr std::size_t kWorkers = 2;

}  // namespace

std::unique_ptr<MetricsHttpServer> MetricsHttpServer::start(const Endpoint& listen, ServerMetrics& metrics, Logger& log,
                                                            std::string* error) {
  std::unique_ptr<MetricsHttpServer> self(new MetricsHttpServer());
  self->server_ = std::make_unique<httplib::Server>();
  httplib::Server& server = *self->server_;
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  use_exclusive_port(server);
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  server.set_keep_alive_max_count(10);
  // The handler keeps a reference and asks for fresh text on each request, so the metrics must
  // outlive this server.
  server.Get(kMetricsPath, [&metrics](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(metrics.text(), "text/plain; version=0.0.4; charset=utf-8");
  });
  // Port 0 lets the system pick one, and the chosen number comes back. A fixed port that cannot be
  // bound becomes -1, so one check covers both cases.
  const int port = listen.port == 0 ? server.bind_to_any_port(listen.host)
                                    : (server.bind_to_port(listen.host, listen.port) ? listen.port : -1);
  if (port <= 0) {
    if (error) *error = "admin.listen: cannot listen for metrics on " + to_string(listen);
    return nullptr;
  }
  self->port_ = static_cast<std::uint16_t>(port);
  self->thread_ = std::thread([&server] { server.listen_after_bind(); });
  // stop() is lost on a server that has not started running yet.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server.is_running() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  log.log("admin: metrics at http://" + to_string(Endpoint{listen.host, self->port_}) + kMetricsPath);
  return self;
}

MetricsHttpServer::~MetricsHttpServer() { stop(); }

// The server must stop first, or join() would wait on a listener that is still running. After a
// join the thread is no longer joinable, so the destructor may call this again.
void MetricsHttpServer::stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace poromina::server
