#pragma once
// Everything the server can be told, with its defaults.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "server/AddressLimits.h"
#include "server/LogLevel.h"
#include "server/World.h"

namespace poromina::server {

struct Endpoint {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port
};

// "HOST:PORT" or "[V6]:PORT"; nullopt with a reason when malformed.
std::optional<Endpoint> parse_endpoint(std::string_view text, std::string* error);
std::string to_string(const Endpoint& endpoint);

struct AdmissionRules {
  std::int32_t min_version = 11;
  std::size_t max_players = 1000;
  std::size_t max_nickname_bytes = 32;
  // Connections that have not sent HELLO yet; more are closed at once.
  std::size_t max_unwelcomed_connections = 256;
  // Of those, from one address (an IPv6 one by its /64): a few phones behind
  // one carrier address connect at once, a script holding sockets open does not
  // take everyone's room.
  std::size_t unwelcomed_per_address = 32;
};

// What a player's messages may ask for.
struct RequestRules {
  std::int16_t max_prefecture = 48;
  std::int16_t max_country = 20;
  double chat_lines_per_minute = 20;
  std::size_t chat_burst = 5;
};

struct LinkRules {
  std::chrono::seconds hello_timeout{10};
  std::chrono::seconds idle_timeout{30};
  std::size_t max_rejected_messages = 10;  // per connection; this many closes it
  std::size_t max_chat_bytes = 400;
  std::size_t max_queued_bytes = 256 * 1024;  // a reader this far behind is dropped
  // A peer whose writes have not gone through for this long, with answers
  // waiting, does not read; one that is merely behind only misses broadcasts.
  std::chrono::milliseconds write_stall{5000};
  // PINGs answered before HELLO; the rest count as rejected messages.
  std::size_t pings_before_hello = 4;
  // How long a closing connection may take to deliver its BYE and see the
  // peer hang up before it is cut.
  std::chrono::milliseconds close_linger{2000};
  // Chat rounds start at most this often: a line said alone goes out at
  // once, lines said close together leave in one write per player.
  std::chrono::milliseconds chat_hold{25};
  // Threads that write chat rounds to the players, each to its share.
  std::size_t chat_threads = 4;
};

struct StatusConfig {
  Endpoint listen{"127.0.0.1", 8080};
  bool maintenance = false;
  std::string public_host;       // written in the status file; the game host when empty
  std::uint16_t public_port = 0;  // the game port when 0
  // Slow or idle clients must not keep the file from others: each connection
  // has this long in all, one address holds only so many at once, and
  // enough workers serve the rest.
  std::size_t workers = 16;
  std::size_t connections_per_address = 8;
  std::size_t max_connections = 512;
  std::chrono::seconds request_timeout{10};
  std::filesystem::path certificate_file;  // both set: the status is served over HTTPS
  std::filesystem::path private_key_file;
  // The browser game's page and its files, served beside the status file;
  // empty: no page.
  std::filesystem::path web_root;
  // Hosts besides loopback that a page opened on a developer's machine may
  // be pointed at (?link=); /link.json names them. A page never sends a
  // player's identity anywhere else.
  std::vector<std::string> link_hosts;

  bool tls() const { return !certificate_file.empty() && !private_key_file.empty(); }
};

// Game connections from browsers: the link's frames on a WebSocket.
struct WebSocketConfig {
  std::optional<Endpoint> listen;  // none: no WebSocket listener
  std::filesystem::path certificate_file;  // both set: wss only
  std::filesystem::path private_key_file;

  bool tls() const { return !certificate_file.empty() && !private_key_file.empty(); }
};

// Copies of the SQLite world taken while the server plays (WorldBackups.h).
struct BackupConfig {
  std::filesystem::path dir;  // empty: data_dir/backups
  std::chrono::minutes interval{60};  // 0: only on SIGUSR1 or the console's backup
  std::size_t keep = 24;
};

// The operator's side: metrics over HTTP when `metrics_listen` is set (the
// console's socket is always <data_dir>/admin.sock).
struct AdminConfig {
  std::optional<Endpoint> metrics_listen;  // none: no metrics listener
};

struct ServerConfig {
  Endpoint game_listen{"127.0.0.1", 7000};
  WebSocketConfig websocket;
  AdmissionRules admission;
  LinkRules link;
  RequestRules requests;
  AddressRules addresses;
  StatusConfig status;
  WorldRules world;
  std::string information;  // sent on request when not empty
  AdminConfig admin;
  // Chat lines holding any of its words reach nobody; read at the start and
  // on every reload. Empty: the world's stored list stays as it is.
  std::filesystem::path blocked_words_file;
  std::filesystem::path data_dir = "data";
  // "redis://HOST:PORT[/DB]": the world is shared with every server using it.
  // Empty: the world is this server's own, in SQLite in data_dir.
  std::string redis;
  // Redis ACL user and password (from [storage] redis_password_file); never logged.
  // A replica of `redis` that rankings and logins are read from; "" reads from `redis`.
  std::string redis_read;
  // A second Redis primary for the daily rankings, so that the kill
  // increments are split over two Redis cores; "" keeps them in `redis`.
  std::string redis_daily;
  std::string redis_user;
  std::string redis_password;
  std::chrono::milliseconds flush_interval{1000};
  BackupConfig backup;
  LogLevel log_level = LogLevel::info;
};

// The largest chat text that still fits one message next to a nickname of
// the configured limit and its stamp.
std::size_t chat_bytes_limit(std::size_t max_nickname_bytes);

}  // namespace poromina::server
