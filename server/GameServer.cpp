#include "server/GameServer.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <utility>
#include <vector>

#include "server/PlayerKey.h"
#include "server/ServerMetrics.h"
#include "server/TcpTransport.h"
#include "server/TlsContext.h"
#include "server/WebSocketTransport.h"
#include "server/StoredAreas.h"
#include "server/TextRules.h"

namespace poromina::server {
namespace {

HandlerSettings handler_settings(const ServerConfig& config) {
  HandlerSettings settings;
  settings.information = config.information;
  settings.max_chat_bytes = config.link.max_chat_bytes;
  settings.max_prefecture = config.requests.max_prefecture;
  settings.max_country = config.requests.max_country;
  settings.chat_lines_per_minute = config.requests.chat_lines_per_minute;
  settings.chat_burst = config.requests.chat_burst;
  return settings;
}

constexpr std::chrono::seconds kAcceptFailureLogEvery{5};

std::string address_key_of(const asio::ip::tcp::socket& socket) {
  asio::error_code ec;
  const auto remote = socket.remote_endpoint(ec);
  return AddressLimits::key(ec ? asio::ip::address() : remote.address());
}

// Descriptors kept for players, the world file and the status file: the
// connections that have not said HELLO may not take these.
constexpr int kDescriptorHeadroom = 32;

// The lowest free descriptor is the one a socket gets, so a socket numbered
// near the limit means that nearly every descriptor is in use.
bool near_descriptor_limit(asio::ip::tcp::socket& socket) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  const auto fd = static_cast<rlim_t>(socket.native_handle());
  return fd + kDescriptorHeadroom >= limit.rlim_cur;
}

// The process (or system) has no descriptor left for the socket waiting.
bool out_of_descriptors(const asio::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == std::errc::too_many_files_open_in_system;
}

AddressRules address_rules(const ServerConfig& config) {
  AddressRules rules = config.addresses;
  rules.report_window_seconds = config.world.report_window_seconds;
  rules.chat_lines_per_minute = config.requests.chat_lines_per_minute * static_cast<double>(rules.chat_players);
  rules.chat_burst = std::max<std::size_t>(1, config.requests.chat_burst * rules.chat_players);
  return rules;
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
      clock_(clock),
      world_(config.world, clock),
      handler_(world_, handler_settings(config)),
      tcp_(io, false),
      save_timer_(io),
      chat_(io.get_executor(), config.link.chat_hold, config.link.chat_threads),
      addresses_(address_rules(config)),
      waiting_(config.admission.max_unwelcomed_connections, config.admission.unwelcomed_per_address),
      churn_([this](std::string_view line) { log_.log(line); }),
      churn_timer_(io),
      sample_timer_(io) {
  if (!config.redis.empty()) world_.expect_shared_views();
}

GameServer::~GameServer() = default;

bool GameServer::open(std::string* error) {
  std::string why;
  auto snapshot = store_.load(&why);
  if (!snapshot) {
    if (error) *error = "cannot load the world: " + why;
    return false;
  }
  why = stored_area_problem(*snapshot, config_.requests.max_prefecture, config_.requests.max_country);
  if (!why.empty() || !world_.restore(*snapshot, &why)) {
    if (error) *error = "stored world is unusable: " + why;
    return false;
  }
  if (!listen(tcp_, config_.game_listen, error)) return false;
  if (const auto& ws = config_.websocket; ws.listen) {
    if (ws.tls()) {
      websocket_tls_ = make_server_tls(ws.certificate_file, ws.private_key_file, &why);
      if (!websocket_tls_) {
        if (error) *error = "game.websocket_certificate_file, game.websocket_private_key_file: " + why;
        return false;
      }
    }
    websocket_.emplace(io_, true);
    if (!listen(*websocket_, *ws.listen, error)) return false;
  } else if (ws.tls()) {
    log_.warn("game: game.websocket_certificate_file is set but there is no game.websocket_listen");
  }
  log_.log("game: world at lap " + std::to_string(world_.counters().lap) + ", population " +
           std::to_string(world_.counters().population) + ", " + std::to_string(world_.player_count()) + " players");
  return true;
}

bool GameServer::listen(Listener& listener, const Endpoint& where, std::string* error) {
  const auto endpoint = resolve(io_, where, error);
  if (!endpoint) return false;
  asio::error_code ec;
  listener.acceptor.open(endpoint->protocol(), ec);
  if (!ec) listener.acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) listener.acceptor.bind(*endpoint, ec);
  if (!ec) listener.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) {
      *error = std::string("cannot listen") + (listener.websocket ? " for WebSocket" : "") + " on " + to_string(where) +
               ": " + ec.message();
    }
    return false;
  }
  listener.port = listener.acceptor.local_endpoint().port();
  return true;
}

void GameServer::start() {
  log_.log("game: listening on " + to_string(Endpoint{config_.game_listen.host, tcp_.port}));
  asio::co_spawn(io_, accept_loop(tcp_), asio::detached);
  if (websocket_) {
    log_.log(std::string("game: ") + (websocket_tls_ ? "secure WebSocket (wss)" : "WebSocket (ws)") +
             " listening on " + to_string(Endpoint{config_.websocket.listen->host, websocket_->port}) + ", path " +
             std::string(kWebSocketPath));
    asio::co_spawn(io_, accept_loop(*websocket_), asio::detached);
  }
  asio::co_spawn(io_, save_loop(), asio::detached);
  asio::co_spawn(io_, churn_log_loop(), asio::detached);
  asio::co_spawn(io_, sample_loop(), asio::detached);
}

asio::awaitable<void> GameServer::accept_loop(Listener& listener) {
  asio::steady_timer pause(io_);
  while (!stopping_) {
    asio::error_code ec;
    asio::ip::tcp::socket socket =
        co_await listener.acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (stopping_) co_return;
    // Idle connections that never said HELLO must not hold the last
    // descriptors against a player: one gives way and the accept is tried again.
    if (out_of_descriptors(ec) && free_a_descriptor()) continue;
    if (ec) {
      // Out of descriptors and the like: wait instead of spinning.
      const auto now = clock_.steady_now();
      if (now - accept_failure_logged_at_ >= kAcceptFailureLogEvery) {
        log_.warn("game: accept failed: " + ec.message());
        accept_failure_logged_at_ = now;
      }
      pause.expires_after(std::chrono::milliseconds(100));
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    take(std::move(socket), listener);
    take_waiting_sockets(listener);
  }
}

// Each awaited accept waits for a whole turn of the loop, which at thousands
// of players is long: the sockets already waiting are taken at once, a
// bounded number per turn.
void GameServer::take_waiting_sockets(Listener& listener) {
  asio::error_code ec;
  listener.acceptor.non_blocking(true, ec);
  for (int n = 0; n < kAcceptsPerTurn && !ec && !stopping_; ++n) {
    asio::ip::tcp::socket socket(io_);
    listener.acceptor.accept(socket, ec);
    if (out_of_descriptors(ec) && free_a_descriptor()) ec.clear();
    if (!ec && socket.is_open()) take(std::move(socket), listener);
  }
}

// Connections from both listeners share the waiting room, so an address's
// bounds count its TCP and WebSocket connections together.
void GameServer::take(asio::ip::tcp::socket socket, const Listener& listener) {
  const std::string address = address_key_of(socket);
  if (!admit_socket(address, near_descriptor_limit(socket))) return;  // the socket closes as it goes
  const std::uint64_t id = next_connection_id_++;
  std::unique_ptr<LinkTransport> transport;
  if (listener.websocket) {
    transport = std::make_unique<WebSocketTransport>(std::move(socket), websocket_tls_ ? &*websocket_tls_ : nullptr);
  } else {
    transport = std::make_unique<TcpTransport>(std::move(socket));
  }
  auto connection = std::make_shared<Connection>(std::move(transport), *this, config_.link, log_, id);
  connections_.emplace(id, connection);
  waiting_.add(address, id);
  if (churn_.opened(address)) connection->log_in_full();
  connection->start();
}

// Connections cost memory and a descriptor before they say who they are: a
// flood of them is turned away at the door, or, when every place is taken,
// one of the address holding the most gives way to an address holding fewer.
bool GameServer::admit_socket(const std::string& address, bool short_of_descriptors) {
  const auto decision = waiting_.admit(address, short_of_descriptors);
  using V = WaitingRoom::Decision::Verdict;
  switch (decision.verdict) {
    case V::Admit:
      if (decision.evict) {
        drop_waiting(*decision.evict, short_of_descriptors ? "closed before HELLO: descriptors running out"
                                                           : "closed before HELLO to make room for another address");
      }
      return true;
    case V::AddressFull:
      churn_.refused(address,
                     address + " holds " + std::to_string(waiting_.held_by(address)) + " connections waiting for HELLO",
                     clock_.steady_now());
      return false;
    case V::Full:
      churn_.refused(address,
                     short_of_descriptors ? "descriptors are running out"
                                          : std::to_string(waiting_.size()) + " are already waiting for HELLO",
                     clock_.steady_now());
      return false;
  }
  return false;
}

bool GameServer::free_a_descriptor() {
  const auto victim = waiting_.most_crowded_oldest();
  if (!victim) return false;
  drop_waiting(*victim, "closed before HELLO: out of descriptors");
  return true;
}

void GameServer::drop_waiting(WaitingRoom::Id id, const std::string& why) {
  const auto found = connections_.find(id);
  const auto connection = found == connections_.end() ? nullptr : found->second.lock();
  assert(connection);
  if (connection) connection->drop(why);
}

asio::awaitable<void> GameServer::churn_log_loop() {
  while (!stopping_) {
    churn_timer_.expires_at(churn_.write_due(clock_.steady_now()));
    asio::error_code ec;
    co_await churn_timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
}

asio::awaitable<void> GameServer::save_loop() {
  while (!stopping_) {
    save_timer_.expires_after(config_.flush_interval);
    asio::error_code ec;
    co_await save_timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (stopping_) co_return;
    std::string why;
    if (!save(&why)) log_.error("game: saving the world failed: " + why);
  }
}

bool GameServer::save(std::string* error) {
  // A shared store hears from every server each turn: its presence and
  // online count expire otherwise.
  const bool shared = !config_.redis.empty();
  if (!shared && !world_.has_pending_changes()) return true;
  // Taken, not copied: the world gathers each batch as the players change.
  // Both stores queue every batch and refuse one only once they are closing.
  WorldChanges changes = world_.take_pending_changes();
  if (shared) {
    // Ranks are read back for the players who reported kills and, in
    // turn, for a share of the others: each every kStandingEvery saves.
    // Reading every online player's rank every second was half of Redis's work.
    std::unordered_set<std::string_view> reported;
    for (const auto& k : changes.player_kills) reported.insert(k.key);
    const std::size_t turn = save_turn_++ % kStandingEvery;
    changes.online_count = online_.size();
    for (const auto& [key, weak] : online_) {
      if (reported.contains(key) || std::hash<std::string>{}(key) % kStandingEvery == turn) {
        changes.online_keys.push_back(key);
      }
    }
    changes.address_spend = addresses_.take_spend();
  }
  const std::size_t players = changes.players.size();
  const std::uint64_t batch = changes.batch_number;
  if (store_.save(std::move(changes), error)) {
    if (auto written = store_.take_written()) world_.recycle(std::move(*written));
    return true;
  }
  world_.forget_batch(batch);
  if (error) *error += " (" + std::to_string(players) + " players' changes not kept)";
  return false;
}

HelloDecision GameServer::admit(Connection& connection, const linkwell::wire::Hello& hello) {
  using V = HelloDecision::Verdict;
  waiting_.remove(connection.address_key(), connection.id());  // welcomed or turned away, it waits no more
  if (stopping_) return refused(Refusal::Stopping, {V::ServerFull, "server is stopping", {}});
  const std::string key = is_valid_guid(hello.guid) ? player_key(hello.guid) : std::string();
  const auto previous = key.empty() ? nullptr : online_connection(key);
  HelloDecision decision = check_hello(hello, config_.admission, online_.size(), previous != nullptr);
  switch (decision.verdict) {
    case V::Accept: break;
    case V::UpdateRequired: return refused(Refusal::UpdateRequired, std::move(decision));
    case V::ServerFull: return refused(Refusal::ServerFull, std::move(decision));
    case V::BadGuid:
    case V::Later: return refused(Refusal::BadHello, std::move(decision));
  }
  // The protocol has no BYE reason of its own for this: a ban is a HELLO
  // this server does not accept (BYE 2, no WELCOME).
  if (moderation_.is_banned(key, connection.address_key())) {
    return refused(Refusal::Banned, {V::BadGuid, "banned by the operator", {}});
  }
  if (peripheral_reader_ && !world_.is_online_with_standing(key) && look_up(connection, key, decision, hello.guid)) {
    return {HelloDecision::Verdict::Later, {}, {}};
  }
  return log_in(connection, key, decision, hello.guid, std::nullopt);
}

// With a shared store the player may have played on another server: total,
// rank and whether it is a new player at all are in the store. Read off the
// game thread before the WELCOME, so that the first answer is already right.
bool GameServer::look_up(Connection& connection, const std::string& key, const HelloDecision& decision,
                         const std::string& guid) {
  return peripheral_reader_->read_standing(
      key, [this, weak = connection.weak_from_this(), key, decision, guid,
            alive = std::weak_ptr<int>(alive_)](std::optional<SharedStanding> standing) {
        asio::post(io_, [this, weak, key, decision, guid, alive, standing = std::move(standing)]() mutable {
          if (alive.expired()) return;
          const auto waiting = weak.lock();
          if (!waiting || !waiting->is_open() || !waiting->awaiting_hello()) return;
          if (stopping_) {
            waiting->complete_hello(refused(Refusal::Stopping, {HelloDecision::Verdict::ServerFull, "server is stopping", {}}));
            return;
          }
          waiting->complete_hello(log_in(*waiting, key, decision, guid, std::move(standing)));
        });
      });
}

HelloDecision GameServer::log_in(Connection& connection, const std::string& key, HelloDecision decision,
                                 const std::string& guid, std::optional<SharedStanding> standing) {
  const auto now = clock_.steady_now();
  addresses_.forget_idle(now);
  const bool known = standing.has_value() || world_.find(key).has_value();
  if (!known && !addresses_.allow_new_player(connection.address_key(), now)) {
    return refused(Refusal::NewPlayersFromAddress,
                   {HelloDecision::Verdict::ServerFull, "too many new players from " + connection.address_key(), {}});
  }
  if (const auto previous = online_connection(key)) {
    // The older session gives way; its closing must not log the player out.
    online_.erase(key);
    previous->close("replaced by conn " + std::to_string(connection.id()), ByeReason::Replaced);
  }
  const PlayerId player = world_.login(key, decision.nickname);
  if (standing) world_.set_looked_up(player, std::move(*standing));
  connection.set_player(player, key, guid_label(guid));
  if (!decision.problem.empty()) connection.log("nickname kept cleaned (" + decision.problem + ")");
  online_[key] = connection.weak_from_this();
  chat_.join(connection);
  if (metrics_) metrics_->login(!connection.transport().name().empty());
  return decision;
}

// A peripheral ranking around the player, read from the shared store while
// the loop goes on; answered from memory when the read fails or too many wait.
bool GameServer::read_peripheral_later(Connection& connection, std::span<const std::uint8_t> message,
                                       std::chrono::steady_clock::time_point started) {
  // The code and type alone: every other message is decoded once, by the handler.
  if (!peripheral_reader_ || request_kind_of(message) != RequestKind::PeripheralRanking) return false;
  std::weak_ptr<Connection> weak = connection.weak_from_this();
  const PlayerId player = connection.player();
  return peripheral_reader_->read_peripheral(
      connection.player_key(),
      [this, weak = std::move(weak), player, started](std::optional<PeripheralReader::Answer> answer) {
        asio::post(io_, [this, weak, player, started, answer = std::move(answer)] {
          const auto c = weak.lock();
          if (!c || stopping_) return;
          if (metrics_) metrics_->request(RequestKind::PeripheralRanking, std::chrono::steady_clock::now() - started, 1);
          if (answer) {
            c->send_data(encode_player_ranking(PlayerRankingHead{2, answer->rank, answer->players}, answer->rows));
          } else {
            const PlayerRanking local = world_.peripheral_ranking(player);
            c->send_data(encode_player_ranking(local.head, local.rows));
          }
        });
      });
}

void GameServer::deliver(Connection& connection, std::span<const std::uint8_t> message) {
  const auto started = std::chrono::steady_clock::now();
  if (read_peripheral_later(connection, message, started)) return;
  const auto now = clock_.steady_now();
  const Sender sender{now, &addresses_.kills(connection.address_key(), now),
                      addresses_.chat(connection.address_key(), now), moderation_.is_muted(connection.player_key()),
                      &moderation_};
  const HandleResult result = handler_.handle(connection.player(), message, sender);
  if (metrics_) count(message, result, started);
  switch (result.verdict) {
    case HandleResult::Verdict::Rejected: connection.reject(result.problem); return;
    case HandleResult::Verdict::Unknown:
      connection.log_repeated("ignored messages", "ignored message: " + result.problem);
      return;
    case HandleResult::Verdict::Answered: break;
  }
  if (!result.note.empty()) {
    if (result.note_kind.empty()) {
      connection.log(result.note);
    } else {
      connection.log_repeated(result.note_kind, result.note);
    }
  }
  for (const auto& reply : result.replies) connection.send_data(reply);
  if (result.broadcast) chat_.say(*result.broadcast);
  if (result.said && chat_publisher_) chat_publisher_->publish_chat(*result.said);
}

void GameServer::rename(Connection& connection, const std::string& nickname) {
  if (auto problem = nickname_problem(nickname, config_.admission.max_nickname_bytes)) {
    connection.reject("NAME: " + *problem);
    return;
  }
  world_.rename(connection.player(), nickname);
}

void GameServer::closed(Connection& connection) {
  chat_.leave(connection);
  connections_.erase(connection.id());
  waiting_.remove(connection.address_key(), connection.id());
  if (!connection.said_hello()) churn_.closed_before_hello(connection.address_key(), connection.close_reason());
  if (connection.said_hello() && !connection.is_player()) {
    churn_.hello_refused(connection.address_key(), connection.close_reason());
  }
  if (!connection.is_player()) return;
  const auto found = online_.find(connection.player_key());
  if (found == online_.end() || found->second.lock().get() != &connection) return;
  online_.erase(found);
  world_.logout(connection.player());
}

// Other servers' spending of an address's bounds counts here too, so the
// bounds hold world-wide; while the store is away each server keeps its own.
void GameServer::apply_shared(SharedView view) {
  addresses_.spent_elsewhere(view.spent_elsewhere, clock_.steady_now());
  world_.apply_shared(std::move(view));
}

void GameServer::add_remote_chat(ChatLine line) {
  if (metrics_) metrics_->remote_chat_line();
  const ChatLine kept = world_.add_remote_chat(std::move(line));
  auto message = encode_chat(ChatLineView{kept.name, kept.rank, kept.text, kept.stamp});
  if (message) chat_.say(*message);
}

std::shared_ptr<Connection> GameServer::online_connection(const std::string& key) const {
  const auto found = online_.find(key);
  return found == online_.end() ? nullptr : found->second.lock();
}

void GameServer::reconfigure(const ServerConfig& config) {
  config_.admission = config.admission;
  waiting_.set_bounds(config_.admission.max_unwelcomed_connections, config_.admission.unwelcomed_per_address);
  config_.link = config.link;
  chat_.set_gather(config_.link.chat_hold);
  config_.requests = config.requests;
  config_.addresses = config.addresses;
  addresses_.set_rules(address_rules(config));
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
  tcp_.acceptor.close(ignored);
  if (websocket_) websocket_->acceptor.close(ignored);
  save_timer_.cancel();
  churn_timer_.cancel();
  sample_timer_.cancel();
  chat_.stop();
  std::vector<std::shared_ptr<Connection>> open;
  for (const auto& [id, weak] : connections_) {
    if (auto connection = weak.lock()) open.push_back(std::move(connection));
  }
  for (const auto& connection : open) connection->close("server stopping", ByeReason::Shutdown);
  churn_.write_all(clock_.steady_now());
  std::string why;
  if (save(&why)) {
    log_.log("game: world saved, stopping");
  } else {
    log_.error("game: saving the world at stop failed: " + why);
  }
}

}  // namespace poromina::server
