#pragma once
// The game side of the server: accepts connections, admits players, answers
// their messages against the world, and saves the world in batches. Lives on
// one single-threaded io_context; every method must be called on it.

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "server/AddressLimits.h"
#include "server/ChatBroadcast.h"
#include "server/ChurnLog.h"
#include "server/Clock.h"
#include "server/Connection.h"
#include "server/Logger.h"
#include "server/Moderation.h"
#include "server/RequestHandler.h"
#include "server/ServerConfig.h"
#include "server/World.h"
#include "server/WaitingRoom.h"
#include "server/WorldStore.h"

namespace poromina::server {

class ServerMetrics;
enum class Refusal : std::uint8_t;

class GameServer final : public ConnectionHost {
 public:
  GameServer(asio::io_context& io, const ServerConfig& config, WorldStore& store, Logger& log, const Clock& clock);
  ~GameServer() override;
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Loads the world and binds the listening sockets; false with a reason.
  bool open(std::string* error);
  // Starts accepting and the periodic save.
  void start();
  std::uint16_t port() const { return tcp_.port; }
  // The WebSocket listener's port; 0 when there is none.
  std::uint16_t websocket_port() const { return websocket_ ? websocket_->port : 0; }
  bool websocket_secure() const { return websocket_tls_.has_value(); }

  // Settings that can change while running; the rest need a restart.
  void reconfigure(const ServerConfig& config);
  // Stops accepting, says BYE to everyone and saves. The io_context runs
  // dry once the connections have closed.
  void shutdown();
  bool save(std::string* error);

  // With a shared store: what it last read, and a line another server took.
  void apply_shared(SharedView view);
  void add_remote_chat(ChatLine line);
  // Peripheral rankings are then read from the shared store when asked for.
  void set_peripheral_reader(PeripheralReader* reader) { peripheral_reader_ = reader; }
  void set_chat_publisher(ChatPublisher* publisher) { chat_publisher_ = publisher; }

  const World& world() const { return world_; }
  std::size_t players_online() const { return online_.size(); }

  // Counted there from now on; set before start().
  void set_metrics(ServerMetrics* metrics);
  // The operator's rules from now on; banned players online are closed.
  void set_moderation(ModerationList list);
  const Moderation& moderation() const { return moderation_; }
  // Closes the player's connection on this server; false when not online here.
  bool kick(const std::string& key, const std::string& why);
  struct Occupancy {
    std::size_t tcp = 0;
    std::size_t websocket = 0;
    std::size_t waiting_for_hello = 0;
  };
  Occupancy occupancy() const;
  // The game thread's share of the last second on the processor.
  double busy_share() const { return busy_share_; }

  HelloDecision admit(Connection& connection, const linkwell::wire::Hello& hello) override;
  void deliver(Connection& connection, std::span<const std::uint8_t> message) override;
  void rename(Connection& connection, const std::string& nickname) override;
  void closed(Connection& connection) override;

 private:
  // A listening socket and the transport of the connections it takes.
  struct Listener {
    Listener(asio::io_context& io, bool is_websocket) : acceptor(io), websocket(is_websocket) {}
    asio::ip::tcp::acceptor acceptor;
    bool websocket = false;
    std::uint16_t port = 0;
  };
  bool listen(Listener& listener, const Endpoint& where, std::string* error);
  asio::awaitable<void> accept_loop(Listener& listener);
  void take_waiting_sockets(Listener& listener);
  void take(asio::ip::tcp::socket socket, const Listener& listener);
  static constexpr int kAcceptsPerTurn = 64;
  asio::awaitable<void> save_loop();
  asio::awaitable<void> churn_log_loop();
  asio::awaitable<void> sample_loop();
  HelloDecision refused(Refusal why, HelloDecision decision);
  void count(std::span<const std::uint8_t> message, const HandleResult& result,
             std::chrono::steady_clock::time_point started);
  bool admit_socket(const std::string& address, bool short_of_descriptors);
  bool free_a_descriptor();
  void drop_waiting(WaitingRoom::Id id, const std::string& why);
  std::shared_ptr<Connection> online_connection(const std::string& key) const;
  bool read_peripheral_later(Connection& connection, std::span<const std::uint8_t> message,
                             std::chrono::steady_clock::time_point started);
  bool look_up(Connection& connection, const std::string& key, const HelloDecision& decision,
               const std::string& guid);
  HelloDecision log_in(Connection& connection, const std::string& key, HelloDecision decision,
                       const std::string& guid, std::optional<SharedStanding> standing);

  asio::io_context& io_;
  ServerConfig config_;
  WorldStore& store_;
  Logger& log_;
  const Clock& clock_;
  World world_;
  RequestHandler handler_;
  Listener tcp_;
  std::optional<Listener> websocket_;
  std::optional<asio::ssl::context> websocket_tls_;  // wss: every WebSocket speaks TLS
  asio::steady_timer save_timer_;
  ChatBroadcast chat_;
  std::uint64_t next_connection_id_ = 1;
  AddressLimits addresses_;
  WaitingRoom waiting_;  // connections accepted that have not sent HELLO
  ChurnLog churn_;
  asio::steady_timer churn_timer_;
  std::chrono::steady_clock::time_point accept_failure_logged_at_{};
  std::size_t save_turn_ = 0;
  // A player who reports kills has their standing read with that batch; an
  // idle player's total stands still and their rank only slips as others
  // pass them, so theirs is read every 10th save.
  static constexpr std::size_t kStandingEvery = 10;
  bool stopping_ = false;
  PeripheralReader* peripheral_reader_ = nullptr;
  ChatPublisher* chat_publisher_ = nullptr;
  ServerMetrics* metrics_ = nullptr;
  Moderation moderation_;
  asio::steady_timer sample_timer_;
  double busy_share_ = 0;
  // Weak: the connections own themselves through their coroutines.
  std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> connections_;
  std::unordered_map<std::string, std::weak_ptr<Connection>> online_;  // by player key
  // Answers from the store's threads find the token gone once this object is.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace poromina::server
