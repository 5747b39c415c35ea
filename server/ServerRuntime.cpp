/*
 * Builds the server from its configuration, runs it and takes it down in order. create() opens the
 * world's store, then the game, the status board, the operator's side and the status server; run()
 * drives the game's io context until it ends and then saves what is left. The world lives either
 * in SQLite behind a writer thread or in Redis, and world_store_ points at whichever is open
 * without owning it. Stop, reload and shared news are posted to io_, so they take effect on the
 * game thread, one after another.
 */
#include "server/ServerRuntime.h"

#include <cassert>
#include <filesystem>
#include <random>
#include <system_error>

#include "server/RedisCredentials.h"
#include "server/WorldFileCheck.h"

namespace poromina::server {
namespace {

std::string status_host(const ServerConfig& config) {
  return config.status.public_host.empty() ? config.game_listen.host : config.status.public_host;
}

// Takes the bound port rather than the configured one, because a configured 0 means any free port.
// Bound to 50123 with public_port 0, the status file says 50123; with public_port 443 it says 443.
std::uint16_t status_port(const ServerConfig& config, std::uint16_t bound_port) {
  return config.status.public_port == 0 ? bound_port : config.status.public_port;
}

// Names this run of this server in the shared store; a restart is a new server.
std::string new_server_id() {
  std::random_device random;
  const std::uint64_t id = (static_cast<std::uint64_t>(random()) << 32) ^ random();
  char text[17] = {};
  // Sixteen hex digits, zero-padded, plus the terminator fill the 17 bytes exactly.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(id));
  return text;
}

// What is bound or open stays as it is until a restart.
void keep_until_restart(const ServerConfig& running, ServerConfig& next) {
  next.game_listen = running.game_listen;
  next.websocket = running.websocket;
  next.status.listen = running.status.listen;
  next.status.certificate_file = running.status.certificate_file;
  next.status.private_key_file = running.status.private_key_file;
  next.status.web_root = running.status.web_root;
  next.status.link_hosts = running.status.link_hosts;
  next.data_dir = running.data_dir;
  next.redis = running.redis;
  next.admin = running.admin;
}

// Compares the fields that keep_until_restart() holds back. A setting added there belongs here as
// well, or a change to it would be ignored without a word in the log.
bool same_until_restart(const ServerConfig& a, const ServerConfig& b) {
  // A listener that is not configured becomes an empty string, so turning one on or off shows up
  // as a difference.
  const auto listen_text = [](const std::optional<Endpoint>& e) { return e ? to_string(*e) : std::string(); };
  return to_string(a.game_listen) == to_string(b.game_listen) &&
         listen_text(a.websocket.listen) == listen_text(b.websocket.listen) &&
         a.websocket.certificate_file == b.websocket.certificate_file &&
         a.websocket.private_key_file == b.websocket.private_key_file &&
         to_string(a.status.listen) == to_string(b.status.listen) &&
         a.status.certificate_file == b.status.certificate_file &&
         a.status.private_key_file == b.status.private_key_file && a.status.web_root == b.status.web_root &&
         a.status.link_hosts == b.status.link_hosts && a.data_dir == b.data_dir && a.redis == b.redis &&
         listen_text(a.admin.metrics_listen) == listen_text(b.admin.metrics_listen);
}

}  // namespace

ServerRuntime::ServerRuntime(const ServerConfig& config, Logger& log) : config_(config), log_(log) {}

// Whatever can call back into the runtime goes first, while the game, the store and the board
// still exist. A backup, for one, uses writer_ and store_.
ServerRuntime::~ServerRuntime() {
  console_.reset();
  if (metrics_http_) metrics_http_->stop();
  backups_.reset();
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
  if (!open_store(error)) return false;
  // The game has to be open before the board is made, since only then is the real port known.
  game_ = std::make_unique<GameServer>(io_, config_, *world_store_, log_, clock_);
  if (!game_->open(error)) return false;
  game_port_ = game_->port();
  board_ = std::make_unique<StatusBoard>(config_.status.maintenance, status_host(config_),
                                         status_port(config_, game_port_));
  if (redis_) {
    redis_->set_public_address(to_string(Endpoint{status_host(config_), status_port(config_, game_port_)}));
    // The handler only posts; the news is taken on the game thread, which owns the game state that
    // take_shared_news() changes.
    redis_->set_news_handler([this] { asio::post(io_, [this] { take_shared_news(); }); });
    game_->set_peripheral_reader(redis_.get());
    game_->set_chat_publisher(redis_.get());
  }
  std::optional<LinkAddress> link;
  if (game_->websocket_port() != 0) link = LinkAddress{game_->websocket_port(), game_->websocket_secure()};
  // Before the status file is served: a bad word list stops the start.
  if (!open_operator_side(error)) return false;
  http_ = StatusHttpServer::start(config_.status, *board_, link, log_, error, &metrics_);
  if (!http_) return false;
  game_->start();
  return true;
}

// Leaves exactly one kind of store open. With SQLite, store_, writer_ and backups_ are set and
// redis_ stays null; with Redis it is the other way round. Other methods test these pointers to
// tell which is in use.
bool ServerRuntime::open_store(std::string* error) {
  if (config_.redis.empty()) {
    store_ = SqliteWorldStore::open(config_.data_dir / "world.sqlite3", error, &log_);
    if (!store_) return false;
    writer_ = std::make_unique<WorldStoreThread>(*store_, log_);
    writer_->set_observer(&metrics_);
    world_store_ = writer_.get();
    start_backups();
    return true;
  }
  std::string why;
  const auto address = shared_store_address(config_, &why);
  if (!address) {
    if (error) *error = "storage.redis: " + why;
    return false;
  }
  RedisStoreSettings settings;
  settings.address = *address;
  if (!config_.redis_read.empty()) {
    // The replica takes the primary's credentials.
    auto read = parse_redis_address(config_.redis_read, &why);
    if (!read) {
      if (error) *error = "storage.redis_read: " + why;
      return false;
    }
    read->user = address->user;
    read->password = address->password;
    settings.read_address = std::move(*read);
  }
  settings.daily_address = daily_store_address(config_, &why);
  // No address and no reason means that none is configured, which is fine; no address with a
  // reason is an error. This relies on the earlier successful calls having left `why` empty.
  if (!settings.daily_address && !why.empty()) {
    if (error) *error = "storage.redis_daily: " + why;
    return false;
  }
  settings.server_id = new_server_id();
  settings.observer = &metrics_;
  settings.rules = config_.world;
  // A crashed server's players stop counting within a few turns of the save loop.
  settings.presence_ttl = std::max(std::chrono::milliseconds(3000), 3 * config_.flush_interval);
  redis_ = RedisWorldStore::open(std::move(settings), log_, clock_, error);
  if (!redis_) return false;
  world_store_ = redis_.get();
  return true;
}

bool ServerRuntime::flush_store(std::string* error) {
  return redis_ ? redis_->flush(error) : writer_->flush(error);
}

// On the game thread, when the shared store has read something new.
void ServerRuntime::take_shared_news() {
  if (auto view = redis_->take_view()) {
    // The address is read before the view is moved into the game below, because target comes from
    // the view's own server list. If it does not parse, the board keeps the previous one.
    if (const LiveServer* target = least_loaded(view->servers)) {
      std::string why;
      if (const auto endpoint = parse_endpoint(target->address, &why)) board_->set_address(endpoint->host, endpoint->port);
    }
    game_->apply_shared(std::move(*view));
  }
  for (ChatLine& line : redis_->take_remote_chat()) game_->add_remote_chat(std::move(line));
}

bool ServerRuntime::run() {
  io_.run();
  console_.reset();  // its requests would wait for a game loop that has ended
  // Reports that came in while closing are saved too.
  std::string why;
  // The game hands its state to the store first, and only then is the store flushed; flushing
  // first would miss the last changes. If the save fails, the flush is skipped.
  bool saved = game_->save(&why) && flush_store(&why);
  if (!saved) log_.error("game: final save failed: " + why);
  // A flush can succeed although SQLite refused single rows. Those are listed in the log and turn
  // the result to false, so the caller learns that the save was not complete.
  if (saved && store_ && store_->unsaved_rows() > 0) {
    std::vector<std::string> rows;
    writer_->run_alone([&] { rows = store_->describe_unsaved_rows(); });
    log_.error("game: stopping with " + std::to_string(rows.size()) + " row(s) the world file refused, unsaved:");
    for (const std::string& row : rows) log_.error("game: left unsaved: " + row);
    saved = false;
  }
  http_->stop();
  log_.log("server stopped");
  return saved;
}

void ServerRuntime::start_backups() {
  // A copy, so that a backup does not read config_ while apply_reload() replaces it on the game
  // thread.
  backup_ = config_.backup;
  if (backup_.dir.empty()) backup_.dir = config_.data_dir / "backups";
  const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(backup_.interval);
  backups_ = std::make_unique<BackupSchedule>(interval, [this] {
    const BackupResult result = backup_now();
    if (result.ok) {
      log_.log("backup: the world copied to " + result.file.string());
    } else {
      log_.error("backup failed: " + result.error);
    }
  });
}

void ServerRuntime::request_backup() {
  if (backups_) {
    backups_->request();
  } else {
    log_.warn("backup: the world is in Redis; keep it with Redis's own persistence (docs/scaling.md)");
  }
}

// Copies the world to a ".partial" file, checks the copy, and gives it its final name only when it
// is whole, so a file under a backup name is a finished one. Needs the SQLite store; with Redis
// there is nothing here to copy.
BackupResult ServerRuntime::backup_now() {
  assert(store_ && writer_);
  BackupResult result;
  // The schedule and direct callers may overlap; the lock keeps two copies from picking names and
  // pruning at once.
  const std::lock_guard one_at_a_time(backup_mutex_);
  std::error_code ec;
  std::filesystem::create_directories(backup_.dir, ec);
  if (ec) {
    result.error = "cannot create backup folder " + backup_.dir.string() + ": " + ec.message();
    return result;
  }
  const std::filesystem::path file = next_backup_path(backup_.dir, std::chrono::system_clock::now());
  const std::filesystem::path partial = file.string() + ".partial";
  // Clears what an interrupted backup may have left under this name. The error is ignored, as a
  // missing file is the usual case.
  std::filesystem::remove(partial, ec);
  bool copied = false;
  // Goes through the writer because store_ is in its hands. `copied` is read right after, so this
  // depends on the call having finished by then.
  writer_->run_alone([&] { copied = store_->backup_to(partial, &result.error); });
  const WorldFileReport check = copied ? check_world_file(partial) : WorldFileReport{};
  if (copied && !check.whole) result.error = "the copy does not check, so it was not kept: " + check.problem;
  // Both names are in the same folder, so the rename swaps the name in one step instead of
  // copying. It also resets ec, which the remove above may have set.
  if (copied && check.whole) std::filesystem::rename(partial, file, ec);
  if (copied && check.whole && ec) result.error = "cannot name the copy " + file.string() + ": " + ec.message();
  result.ok = copied && check.whole && !ec;
  if (!result.ok) {
    std::filesystem::remove(partial, ec);
    return result;
  }
  result.file = file;
  // Reached only after a success, so a run of failing backups does not push out the good ones.
  prune_backups(backup_.dir, backup_.keep);
  return result;
}

void ServerRuntime::request_stop() {
  asio::post(io_, [this] { game_->shutdown(); });
}

void ServerRuntime::reload(const ServerConfig& config) {
  // The configuration is captured by value, since the caller's object may be gone when the game
  // thread gets to it.
  asio::post(io_, [this, config] { apply_reload(config); });
  // Read and stored off the game thread.
  if (console_ && !config.blocked_words_file.empty()) {
    console_->post([this, file = config.blocked_words_file] { reload_words(file); });
  }
}

void ServerRuntime::apply_reload(const ServerConfig& next) {
  const bool was_maintenance = config_.status.maintenance;
  ServerConfig kept = next;
  keep_until_restart(config_, kept);
  // `kept` already has the running values put back, so a difference from `next` means the new file
  // asked for something held back. A new data_dir, for instance, sets this while the old one stays
  // in use.
  const bool restart_needed = !same_until_restart(kept, next);
  config_ = std::move(kept);

  log_.set_level(config_.log_level);
  game_->reconfigure(config_);
  board_->set_maintenance(config_.status.maintenance);
  // Sets the configured address again; with a shared store, the next news may replace it with that
  // of the least loaded server.
  board_->set_address(status_host(config_), status_port(config_, game_port_));
  log_.log(std::string("settings reloaded; maintenance ") + (config_.status.maintenance ? "on" : "off") +
           (was_maintenance != config_.status.maintenance ? " (changed)" : ""));
  if (restart_needed) {
    log_.log("listen addresses, data folder, certificates and web root change only on a restart");
  }
}

}  // namespace poromina::server
