#include "server/ModerationStore.h"

#include "server/RedisCredentials.h"
#include "server/RedisModeration.h"
#include "server/SqliteModeration.h"

namespace poromina::server {

std::unique_ptr<ModerationStore> open_moderation_store(const ServerConfig& config, StoreObserver* observer, Logger& log,
                                                       std::string* error) {
  if (config.redis.empty()) return SqliteModeration::open(config.data_dir / "world.sqlite3", error);
  const auto address = shared_store_address(config, error);
  if (!address) return nullptr;
  return RedisModeration::open(*address, observer, log, error);
}

}  // namespace poromina::server
