#include "server/ServerRuntime.h"

#include <filesystem>
#include <system_error>

namespace poromina::server {
namespace {

std::string status_host(const ServerConfig& config) {
  return config.status.public_host.empty() ? config.game_listen.host : config.status.public_host;
}

std::uint16_t status_port(const ServerConfig& config, std::uint16_t bound_port) {
  return config.status.public_port == 0 ? bound_port : config.status.public_port;
}

}  // namespace

ServerRuntime::ServerRuntime(const ServerConfig& config, Logger& log) : config_(config), log_(log) {}

ServerRuntime::~ServerRuntime() {
  if (http_) http_->stop();
}

std::unique_ptr<ServerRuntime> ServerRuntime::create(const ServerConfig& config, Logger& log, std::string* error) {
  std::unique_ptr<ServerRuntime> runtime(new ServerRuntime(config, log));
  if (!runtime->open(error)) return nullptr;
  return runtime;
}

bool ServerRuntime::open(std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(config_.data_dir, ec);
  if (ec) {
    if (error) *error = "cannot create data folder " + config_.data_dir.string() + ": " + ec.message();
    return false;
  }
  store_ = SqliteWorldStore::open(config_.data_dir / "world.sqlite3", error);
  if (!store_) return false;
  writer_ = std::make_unique<WorldStoreThread>(*store_, log_);
  game_ = std::make_unique<GameServer>(io_, config_, *writer_, log_, clock_);
  if (!game_->open(error)) return false;
  game_port_ = game_->port();
  board_ = std::make_unique<StatusBoard>(config_.status.maintenance, status_host(config_),
                                         status_port(config_, game_port_));
  http_ = StatusHttpServer::start(config_.status, *board_, log_, error);
  if (!http_) return false;
  game_->start();
  return true;
}

void ServerRuntime::run() {
  io_.run();
  // Reports that came in while closing are saved too.
  std::string why;
  if (!game_->save(&why) || !writer_->flush(&why)) log_.error("game: final save failed: " + why);
  http_->stop();
  log_.log("server stopped");
}

void ServerRuntime::request_stop() {
  asio::post(io_, [this] { game_->shutdown(); });
}

void ServerRuntime::reload(const ServerConfig& config) {
  asio::post(io_, [this, config] { apply_reload(config); });
}

void ServerRuntime::apply_reload(const ServerConfig& next) {
  const bool restart_needed = to_string(next.game_listen) != to_string(config_.game_listen) ||
                              to_string(next.status.listen) != to_string(config_.status.listen) ||
                              next.data_dir != config_.data_dir || next.status.tls() != config_.status.tls() ||
                              next.status.certificate_file != config_.status.certificate_file ||
                              next.status.private_key_file != config_.status.private_key_file;
  const bool was_maintenance = config_.status.maintenance;
  const auto listen = config_.game_listen;
  const auto status_listen = config_.status.listen;
  const auto data_dir = config_.data_dir;
  const auto certificate = config_.status.certificate_file;
  const auto key = config_.status.private_key_file;
  config_ = next;
  // What is bound or open stays as it is until a restart.
  config_.game_listen = listen;
  config_.status.listen = status_listen;
  config_.data_dir = data_dir;
  config_.status.certificate_file = certificate;
  config_.status.private_key_file = key;

  log_.set_level(config_.log_level);
  game_->reconfigure(config_);
  board_->set_maintenance(config_.status.maintenance);
  board_->set_address(status_host(config_), status_port(config_, game_port_));
  log_.log(std::string("settings reloaded; maintenance ") + (config_.status.maintenance ? "on" : "off") +
           (was_maintenance != config_.status.maintenance ? " (changed)" : ""));
  if (restart_needed) log_.log("listen addresses, data folder and certificate change only on a restart");
}

}  // namespace poromina::server
