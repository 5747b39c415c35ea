#pragma once
// The console's `backup`: one call, wherever the world lives. A SQLite world
// is copied while the server runs (SQLite's online backup, from a read
// transaction of its own, so the writer thread goes on) into
// <data_dir>/backups/world-<UTC time>.sqlite; a shared world's backup is
// Redis's own, so it is asked for one (BGSAVE).

#include <filesystem>
#include <optional>
#include <string>

#include "server/RedisAddress.h"
#include "server/StoreObserver.h"

namespace poromina::server {

struct BackupPlace {
  std::filesystem::path data_dir;            // the SQLite world is data_dir/world.sqlite3
  std::optional<RedisAddress> redis;         // set: the world is in Redis
  StoreObserver* observer = nullptr;
};

struct BackupResult {
  bool ok = false;
  std::string text;  // the backup's path, Redis's answer, or why it failed
};

// Blocks until the copy is made (or Redis has taken the request).
BackupResult backup_world_now(const BackupPlace& place);

}  // namespace poromina::server
