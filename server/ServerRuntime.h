#pragma once
// The whole server: world store, game listener and status listener, driven
// by one io_context. Used by the command-line program and the embedded form.

#include <asio.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "server/Clock.h"
#include "server/GameServer.h"
#include "server/Logger.h"
#include "server/RedisWorldStore.h"
#include "server/ServerConfig.h"
#include "server/SqliteWorldStore.h"
#include "server/StatusBoard.h"
#include "server/StatusHttpServer.h"
#include "server/WorldBackups.h"
#include "server/WorldStoreThread.h"

namespace poromina::server {

class ServerRuntime {
 public:
  // Everything bound and loaded on return, or nullptr with a reason.
  static std::unique_ptr<ServerRuntime> create(const ServerConfig& config, Logger& log, std::string* error);
  ~ServerRuntime();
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

  // Safe from any thread: copies the world, as it stands, into a dated file
  // in the backup folder (checked, then the oldest beyond `backup_keep`
  // removed), and says which file or why not. Blocks the caller for the
  // copy, never the game; one backup runs at a time.
  BackupResult backup_now();
  // Safe from any thread: a backup_now() soon on the backup thread, logged.
  void request_backup();

  asio::io_context& io() { return io_; }
  std::uint16_t game_port() const { return game_port_; }
  std::uint16_t http_port() const { return http_->port(); }
  std::string status_url() const { return http_->url(); }
  std::string page_url() const { return http_->page_url(); }
  // 0 when there is no WebSocket listener.
  std::uint16_t websocket_port() const { return game_->websocket_port(); }

 private:
  ServerRuntime(const ServerConfig& config, Logger& log);
  bool open(std::string* error);
  void apply_reload(const ServerConfig& next);
  bool open_store(std::string* error);
  bool flush_store(std::string* error);
  void take_shared_news();
  void start_backups();

  ServerConfig config_;
  Logger& log_;
  SystemClock clock_;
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
};

}  // namespace poromina::server
