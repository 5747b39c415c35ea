/*
 * Sends BGSAVE over a connection opened just for it; ok means Redis accepted the request, as the
 * save itself runs in the background, and a failed open leaves its reason in the result.
 */
#include "server/RedisBackup.h"

#include <chrono>

#include "server/RedisConnection.h"

namespace poromina::server {

BackupResult redis_backup_now(const RedisAddress& address, StoreObserver* observer) {
  BackupResult result;
  auto connection = RedisConnection::open(address, std::chrono::milliseconds(5000), &result.error);
  if (!connection) return result;
  connection->set_observer(observer);
  std::string why;
  const RedisReply reply = connection->command({"BGSAVE"}, &why);
  if (!reply) {
    result.error = "Redis refused BGSAVE: " + why;
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace poromina::server
