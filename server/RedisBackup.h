#pragma once
// A shared world's backup is Redis's own: the console asks it for one
// (BGSAVE) and names where it went; the SQLite world has WorldBackups.

#include "server/RedisAddress.h"
#include "server/StoreObserver.h"
#include "server/WorldBackups.h"

namespace poromina::server {

// Blocks until Redis has taken the request; `file` stays empty.
BackupResult redis_backup_now(const RedisAddress& address, StoreObserver* observer);

}  // namespace poromina::server
