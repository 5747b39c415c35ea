/*
 * Runs a ServerRuntime on a background thread of the host program and forwards calls to it.
 * start() builds the logger, then the runtime that uses it, then the thread; stop(), which the
 * destructor also calls, asks the loop to end and joins it. Both start() and reload() pass their
 * config through on_loopback().
 */
#include "server/EmbeddedServer.h"

#include "server/ServerRuntime.h"

namespace poromina::server {
namespace {

ServerConfig on_loopback(ServerConfig config) {
  config.game_listen = Endpoint{"127.0.0.1", 0};
  config.status.listen = Endpoint{"127.0.0.1", 0};
  // An unset address stays unset, so a listener the config does not ask for is not turned on here.
  if (config.websocket.listen) config.websocket.listen = Endpoint{"127.0.0.1", 0};
  if (config.admin.metrics_listen) config.admin.metrics_listen = Endpoint{"127.0.0.1", 0};
  config.status.public_host.clear();
  config.status.public_port = 0;
  return config;
}

}  // namespace

EmbeddedServer::EmbeddedServer() = default;

std::unique_ptr<EmbeddedServer> EmbeddedServer::start(const ServerConfig& config, std::string* error,
                                                      Logger::Sink log_sink) {
  std::unique_ptr<EmbeddedServer> server(new EmbeddedServer());
  server->log_ = log_sink ? std::make_unique<Logger>(std::move(log_sink)) : std::make_unique<Logger>();
  server->log_->set_level(config.log_level);
  server->runtime_ = ServerRuntime::create(on_loopback(config), *server->log_, error);
  if (!server->runtime_) return nullptr;
  // The thread only borrows the runtime: stop() joins it before the members are destroyed.
  server->thread_ = std::thread([runtime = server->runtime_.get()] { runtime->run(); });
  return server;
}

EmbeddedServer::~EmbeddedServer() { stop(); }

std::uint16_t EmbeddedServer::game_port() const { return runtime_->game_port(); }
std::uint16_t EmbeddedServer::http_port() const { return runtime_->http_port(); }
std::string EmbeddedServer::status_url() const { return runtime_->status_url(); }
std::string EmbeddedServer::page_url() const { return runtime_->page_url(); }
std::uint16_t EmbeddedServer::websocket_port() const { return runtime_->websocket_port(); }

std::uint16_t EmbeddedServer::metrics_port() const { return runtime_->metrics_port(); }

void EmbeddedServer::reload(const ServerConfig& config) { runtime_->reload(on_loopback(config)); }

void EmbeddedServer::stop() {
  // Not joinable after an earlier stop() or a failed start(), where runtime_ is still null.
  if (!thread_.joinable()) return;
  runtime_->request_stop();
  thread_.join();
}

}  // namespace poromina::server
