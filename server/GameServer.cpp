#include "server/GameServer.h"

#include <utility>
#include <vector>

#include "server/PlayerKey.h"
#include "server/TextRules.h"

namespace poromina::server {
namespace {

HandlerSettings handler_settings(const ServerConfig& config) {
  return HandlerSettings{config.information, config.link.max_chat_bytes};
}

std::optional<asio::ip::tcp::endpoint> resolve(asio::io_context& io, const Endpoint& where, std::string* error) {
  asio::ip::tcp::resolver resolver(io);
  asio::error_code ec;
  const auto results = resolver.resolve(where.host, std::to_string(where.port), asio::ip::tcp::resolver::passive, ec);
  if (ec || results.empty()) {
    if (error) *error = "cannot resolve " + to_string(where) + ": " + ec.message();
    return std::nullopt;
  }
  return results.begin()->endpoint();
}

}  // namespace

GameServer::GameServer(asio::io_context& io, const ServerConfig& config, WorldStore& store, Logger& log,
                       const Clock& clock)
    : io_(io),
      config_(config),
      store_(store),
      log_(log),
      world_(config.world, clock),
      handler_(world_, handler_settings(config)),
      acceptor_(io),
      save_timer_(io) {}

GameServer::~GameServer() = default;

bool GameServer::open(std::string* error) {
  std::string why;
  auto snapshot = store_.load(&why);
  if (!snapshot) {
    if (error) *error = "cannot load the world: " + why;
    return false;
  }
  if (!world_.restore(*snapshot, &why)) {
    if (error) *error = "stored world is unusable: " + why;
    return false;
  }
  const auto endpoint = resolve(io_, config_.game_listen, error);
  if (!endpoint) return false;
  asio::error_code ec;
  acceptor_.open(endpoint->protocol(), ec);
  if (!ec) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor_.bind(*endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = "cannot listen on " + to_string(config_.game_listen) + ": " + ec.message();
    return false;
  }
  port_ = acceptor_.local_endpoint().port();
  log_.log("game: world at lap " + std::to_string(world_.counters().lap) + ", population " +
           std::to_string(world_.counters().population) + ", " + std::to_string(world_.player_count()) + " players");
  return true;
}

void GameServer::start() {
  log_.log("game: listening on " + to_string(Endpoint{config_.game_listen.host, port_}));
  asio::co_spawn(io_, accept_loop(), asio::detached);
  asio::co_spawn(io_, save_loop(), asio::detached);
}

asio::awaitable<void> GameServer::accept_loop() {
  asio::steady_timer pause(io_);
  while (!stopping_) {
    asio::error_code ec;
    asio::ip::tcp::socket socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (stopping_) co_return;
    if (ec) {
      // Out of descriptors and the like: wait instead of spinning.
      log_.warn("game: accept failed: " + ec.message());
      pause.expires_after(std::chrono::milliseconds(100));
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    const std::uint64_t id = next_connection_id_++;
    auto connection = std::make_shared<Connection>(std::move(socket), *this, config_.link, log_, id);
    connections_.emplace(id, connection);
    connection->start();
  }
}

asio::awaitable<void> GameServer::save_loop() {
  while (!stopping_) {
    save_timer_.expires_after(config_.flush_interval);
    asio::error_code ec;
    co_await save_timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (stopping_) co_return;
    std::string why;
    if (!save(&why)) log_.error("game: saving the world failed, will retry: " + why);
  }
}

bool GameServer::save(std::string* error) {
  if (!world_.has_pending_changes()) return true;
  if (!store_.save(world_.pending_changes(), error)) return false;
  world_.mark_saved();
  return true;
}

HelloDecision GameServer::admit(Connection& connection, const linkwell::wire::Hello& hello) {
  if (stopping_) return {HelloDecision::Verdict::ServerFull, "server is stopping", {}};
  const std::string key = is_valid_guid(hello.guid) ? player_key(hello.guid) : std::string();
  const auto previous = key.empty() ? nullptr : online_connection(key);
  HelloDecision decision = check_hello(hello, config_.admission, online_.size(), previous != nullptr);
  if (decision.verdict != HelloDecision::Verdict::Accept) return decision;
  if (previous) {
    // The older session gives way; its closing must not log the player out.
    online_.erase(key);
    previous->close("replaced by conn " + std::to_string(connection.id()), ByeReason::Replaced);
  }
  const PlayerId player = world_.login(key, decision.nickname);
  if (!decision.problem.empty()) connection.log("nickname kept cleaned (" + decision.problem + ")");
  connection.set_player(player, key, guid_label(hello.guid));
  online_[key] = connection.weak_from_this();
  return decision;
}

void GameServer::deliver(Connection& connection, std::span<const std::uint8_t> message) {
  HandleResult result = handler_.handle(connection.player(), message);
  switch (result.verdict) {
    case HandleResult::Verdict::Rejected: connection.reject(result.problem); return;
    case HandleResult::Verdict::Unknown: connection.log("ignored message: " + result.problem); return;
    case HandleResult::Verdict::Answered: break;
  }
  if (!result.note.empty()) connection.log(result.note);
  for (const auto& reply : result.replies) connection.send_data(reply);
  if (result.broadcast) broadcast(*result.broadcast);
}

void GameServer::rename(Connection& connection, const std::string& nickname) {
  if (auto problem = nickname_problem(nickname, config_.admission.max_nickname_bytes)) {
    connection.reject("NAME: " + *problem);
    return;
  }
  world_.rename(connection.player(), nickname);
}

void GameServer::closed(Connection& connection) {
  connections_.erase(connection.id());
  if (!connection.is_player()) return;
  const auto found = online_.find(connection.player_key());
  if (found == online_.end() || found->second.lock().get() != &connection) return;
  online_.erase(found);
  world_.logout(connection.player());
}

void GameServer::broadcast(std::span<const std::uint8_t> message) {
  // Collect first: a send can close a connection, which edits online_.
  std::vector<std::shared_ptr<Connection>> targets;
  for (const auto& [key, weak] : online_) {
    if (auto connection = weak.lock()) targets.push_back(std::move(connection));
  }
  for (const auto& connection : targets) connection->send_data(message);
}

std::shared_ptr<Connection> GameServer::online_connection(const std::string& key) const {
  const auto found = online_.find(key);
  return found == online_.end() ? nullptr : found->second.lock();
}

void GameServer::reconfigure(const ServerConfig& config) {
  config_.admission = config.admission;
  config_.link = config.link;
  config_.information = config.information;
  config_.world = config.world;
  config_.flush_interval = config.flush_interval;
  handler_.set_settings(handler_settings(config_));
  world_.set_rules(config_.world);
}

void GameServer::shutdown() {
  if (stopping_) return;
  stopping_ = true;
  asio::error_code ignored;
  acceptor_.close(ignored);
  save_timer_.cancel();
  std::vector<std::shared_ptr<Connection>> open;
  for (const auto& [id, weak] : connections_) {
    if (auto connection = weak.lock()) open.push_back(std::move(connection));
  }
  for (const auto& connection : open) connection->close("server stopping", ByeReason::Shutdown);
  std::string why;
  if (save(&why)) {
    log_.log("game: world saved, stopping");
  } else {
    log_.error("game: saving the world at stop failed: " + why);
  }
}

}  // namespace poromina::server
