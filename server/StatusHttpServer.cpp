#include "server/StatusHttpServer.h"

#include <httplib.h>

#include <chrono>

#include "server/HttpExclusivePort.h"
#include "server/ListenProbe.h"
#include "server/ServerMetrics.h"

namespace poromina::server {
std::unique_ptr<StatusHttpServer> StatusHttpServer::start(const StatusConfig& config, const StatusBoard& board,
                                                          std::optional<LinkAddress> link, Logger& log,
                                                          std::string* error, ServerMetrics* metrics) {
  std::unique_ptr<StatusHttpServer> self(new StatusHttpServer());
  // Plain HTTP behind the gate, which speaks TLS to the clients when asked to.
  self->server_ = std::make_unique<httplib::Server>();
  self->tls_ = config.tls();
  self->host_ = config.listen.host;
  httplib::Server& server = *self->server_;
  const std::size_t workers = config.workers;
  server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  use_exclusive_port(server);
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  // One request per connection: the gate's time and head checks then hold
  // for every request.
  server.set_keep_alive_max_count(1);
  // Answered before the page's files are looked at, so that no file in the
  // web root can stand in for them. The query (the client adds t=... against
  // caches) does not matter here.
  server.set_pre_routing_handler([&board, link, hosts = config.link_hosts](const httplib::Request& request,
                                                                            httplib::Response& response) {
    using R = httplib::Server::HandlerResponse;
    if (request.path == kStatusPath) {
      response.set_header("Cache-Control", "no-store");
      response.set_content(board.text(), "text/plain; charset=utf-8");
      return R::Handled;
    }
    if (request.path == kLinkJsonPath) {
      response.set_header("Cache-Control", "no-store");
      if (link) {
        response.set_content(link_json(*link, hosts), "application/json");
      } else {
        response.status = 404;
      }
      return R::Handled;
    }
    return R::Unhandled;
  });
  if (!config.web_root.empty() && !mount_web_root(server, config.web_root, error)) return nullptr;
  // Requests the gate turned away never get here; those it passed are counted by their answer.
  if (metrics) {
    server.set_logger([metrics](const httplib::Request&, const httplib::Response& response) {
      metrics->status_request(response.status);
    });
  }

  const int private_port = server.bind_to_any_port("127.0.0.1");
  if (private_port <= 0) {
    if (error) *error = "cannot listen for HTTP on a private loopback port";
    return nullptr;
  }
  GateRules rules;
  rules.connections_per_address = config.connections_per_address;
  rules.max_connections = config.max_connections;
  rules.connection_time = config.request_timeout;
  rules.certificate_file = config.certificate_file;
  rules.private_key_file = config.private_key_file;
  std::string why;
  self->gate_ = StatusGate::start(config.listen, static_cast<std::uint16_t>(private_port), rules, log, &why);
  if (!self->gate_) {
    const bool listening_failed = why.rfind("cannot listen", 0) == 0;
    if (error) {
      *error = listening_failed ? "cannot listen for HTTP on " + to_string(config.listen) + ": " +
                                      why_cannot_listen(config.listen)
                                : why;
    }
    return nullptr;
  }
  self->port_ = self->gate_->port();
  self->thread_ = std::thread([&server] { server.listen_after_bind(); });
  // stop() is lost on a server that has not started running yet.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server.is_running() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  log.log(std::string("status: serving ") + (self->tls_ ? "HTTPS" : "HTTP") + " at " + self->url());
  if (!config.web_root.empty()) log.log("status: serving the page in " + config.web_root.string() + " at " + self->page_url());
  return self;
}

StatusHttpServer::~StatusHttpServer() { stop(); }

std::string StatusHttpServer::url() const {
  const bool v6 = host_.find(':') != std::string::npos;
  return std::string(tls_ ? "https://" : "http://") + (v6 ? "[" + host_ + "]" : host_) + ":" +
         std::to_string(port_) + kStatusPath;
}

std::string StatusHttpServer::page_url() const {
  const std::string status = url();
  return status.substr(0, status.size() - std::string_view(kStatusPath).size()) + "/";
}

void StatusHttpServer::stop() {
  if (gate_) gate_->stop();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace poromina::server
