#pragma once
// The whole server: world store, game listener and status listener, driven
// by one io_context. Used by the command-line program and the embedded form.

#include <asio.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/AdminConsole.h"
#include "server/Clock.h"
#include "server/GameServer.h"
#include "server/Logger.h"
#include "server/MetricsHttpServer.h"
#include "server/ModerationStore.h"
#include "server/RedisWorldStore.h"
#include "server/ServerConfig.h"
#include "server/ServerMetrics.h"
#include "server/SqliteWorldStore.h"
#include "server/StatusBoard.h"
#include "server/StatusHttpServer.h"
#include "server/WorldBackups.h"
#include "server/WorldStoreThread.h"

namespace poromina::server {

class ServerRuntime final : public AdminHost {
 public:
  // Everything bound and loaded on return, or nullptr with a reason.
  static std::unique_ptr<ServerRuntime> create(const ServerConfig& config, Logger& log, std::string* error);
  ~ServerRuntime() override;
  ServerRuntime(const ServerRuntime&) = delete;
  ServerRuntime& operator=(const ServerRuntime&) = delete;

  // Runs the game loop on the calling thread until a stop has drained it;
  // false when changes were left unsaved (the final save failed, or rows
  // the file refused).
  bool run();
  // Safe from any thread: BYE to everyone, save, then run() returns.
  void request_stop();
  // Safe from any thread: takes the settings that can change while running.
  void reload(const ServerConfig& config);

  // Safe from any thread: a backup_now() soon on the backup thread, logged.
  void request_backup();

  asio::io_context& io() { return io_; }
  std::uint16_t game_port() const { return game_port_; }
  std::uint16_t http_port() const { return http_->port(); }
  std::string status_url() const { return http_->url(); }
  std::string page_url() const { return http_->page_url(); }
  // 0 when there is no WebSocket listener.
  std::uint16_t websocket_port() const { return game_->websocket_port(); }
  // 0 when there is no metrics listener.
  std::uint16_t metrics_port() const { return metrics_http_ ? metrics_http_->port() : 0; }
  ServerMetrics& metrics() { return metrics_; }

  // Where the console's `reload` gets the settings (the program's file and
  // options, as for SIGHUP); unset, it has none to read.
  using ConfigSource = std::function<std::optional<ServerConfig>(std::string* error)>;
  void set_config_source(ConfigSource source);
  // The console's requests, on its thread.
  std::string answer(const AdminRequest& request) override;

 private:
  ServerRuntime(const ServerConfig& config, Logger& log);
  bool open(std::string* error);
  void apply_reload(const ServerConfig& next);
  bool open_store(std::string* error);
  bool flush_store(std::string* error);
  void take_shared_news();
  void start_backups();
  // Safe from any thread, for the SQLite world only (a shared world's backup
  // is Redis's own): copies the world, as it stands, into a dated file in
  // the backup folder (checked, then the oldest beyond `backup_keep`
  // removed), and says which file or why not. Blocks the caller for the
  // copy, never the game; one backup runs at a time.
  BackupResult backup_now();
  // The operator's side (ServerRuntimeAdmin.cpp).
  bool open_operator_side(std::string* error);
  std::string reload_words(const std::filesystem::path& file);
  std::optional<std::string> on_game_thread(std::function<std::string()> work);
  std::string status_text();
  std::string moderate(const AdminRequest& request);
  std::string kick(const AdminRequest& request);
  std::string say(const std::string& text);
  std::string set_maintenance(bool on);
  std::string backup();
  std::string reload_from_source();

  ServerConfig config_;
  Logger& log_;
  SystemClock clock_;
  ServerMetrics metrics_;  // outlives everything that counts
  asio::io_context io_{1};
  std::unique_ptr<SqliteWorldStore> store_;
  std::unique_ptr<WorldStoreThread> writer_;  // saves store_ off the game thread; goes before it
  std::unique_ptr<RedisWorldStore> redis_;    // instead of the two above when the world is shared
  WorldStore* world_store_ = nullptr;         // whichever of them the game saves to
  std::unique_ptr<GameServer> game_;
  std::unique_ptr<StatusBoard> board_;
  std::unique_ptr<StatusHttpServer> http_;
  std::uint16_t game_port_ = 0;
  BackupConfig backup_;  // as at start; backups run off the game thread
  std::mutex backup_mutex_;
  std::unique_ptr<BackupSchedule> backups_;  // goes before the store it copies
  std::unique_ptr<MetricsHttpServer> metrics_http_;
  std::unique_ptr<ModerationStore> moderation_;
  std::mutex source_mutex_;
  ConfigSource config_source_;
  std::unique_ptr<AdminConsole> console_;  // last: stops first
};

}  // namespace poromina::server
