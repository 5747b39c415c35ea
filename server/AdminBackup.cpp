/*
 * Makes a backup of the world by one of two routes, chosen by whether the place names a Redis
 * address. For SQLite it copies the database page by page into a partial file and renames that
 * once the copy is complete. For Redis it only sends a request and passes on the reply. Failures
 * on either route come back as a BackupResult with the reason in its text.
 */
#include "server/AdminBackup.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <system_error>

#include "server/RedisConnection.h"

namespace poromina::server {
namespace {

// Pages copied a step; between steps the writer may take the file.
constexpr int kPagesPerStep = 256;
// How long one SQLite call on the source waits for a lock before it reports busy; the copy loop
// then tries again.
constexpr int kBusyMilliseconds = 5000;

// UTC keeps names free of time zone and clock-change jumps. The stamp has 16 characters for a
// four-digit year, well within the buffer.
std::string utc_stamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

BackupResult failed(std::string why) { return {false, std::move(why)}; }

// A name not taken yet: two backups in one second get -2, -3...
std::filesystem::path free_name(const std::filesystem::path& folder) {
  const std::string stem = "world-" + utc_stamp();
  std::filesystem::path candidate = folder / (stem + ".sqlite");
  for (int n = 2; std::filesystem::exists(candidate); ++n) {
    candidate = folder / (stem + "-" + std::to_string(n) + ".sqlite");
  }
  return candidate;
}

BackupResult backup_sqlite(const std::filesystem::path& data_dir) {
  const auto world = data_dir / "world.sqlite3";
  const auto folder = data_dir / "backups";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return failed("cannot make " + folder.string() + ": " + ec.message());
  const auto target = free_name(folder);
  const auto partial = std::filesystem::path(target.string() + ".partial");
  sqlite3* source = nullptr;
  sqlite3* copy = nullptr;
  const auto close_both = [&] {
    // Both handles start as null and SQLite ignores closing null, so this serves each exit. A
    // failed open can still leave a handle that has to be closed.
    sqlite3_close(copy);
    sqlite3_close(source);
  };
  if (sqlite3_open_v2(world.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // The message belongs to the handle, so it is copied into a string before close_both.
    const std::string why = source ? sqlite3_errmsg(source) : "cannot be opened";
    close_both();
    return failed(world.string() + ": " + why);
  }
  sqlite3_busy_timeout(source, kBusyMilliseconds);
  if (sqlite3_open_v2(partial.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    const std::string why = copy ? sqlite3_errmsg(copy) : "cannot be made";
    close_both();
    return failed(partial.string() + ": " + why);
  }
  sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
  int rc = backup ? SQLITE_OK : SQLITE_ERROR;
  // SQLITE_OK means pages remain, while busy and locked are passing states, retried after 10 ms.
  // SQLITE_DONE or another error ends the loop; if the backup could not start, rc stays
  // SQLITE_ERROR.
  while (backup && (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)) {
    rc = sqlite3_backup_step(backup, kPagesPerStep);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(10);
  }
  // Must precede the closing of either connection, and it leaves a failed copy's error on the
  // destination, which is why the message is read from copy next.
  if (backup) sqlite3_backup_finish(backup);
  const std::string why = sqlite3_errmsg(copy);
  close_both();
  if (rc != SQLITE_DONE) {
    // The outcome of this removal is ignored, so the caller hears why the copy failed.
    std::filesystem::remove(partial, ec);
    return failed("backup of " + world.string() + " failed: " + why);
  }
  // Only a whole copy gets the backup's name.
  std::filesystem::rename(partial, target, ec);
  if (ec) return failed("cannot name the backup " + target.string() + ": " + ec.message());
  return {true, target.string()};
}

BackupResult backup_redis(const RedisAddress& address, StoreObserver* observer) {
  std::string why;
  auto connection = RedisConnection::open(address, std::chrono::milliseconds(5000), &why);
  if (!connection) return failed(why);
  connection->set_observer(observer);
  const RedisReply reply = connection->command({"BGSAVE"}, &why);
  if (!reply) return failed("Redis refused BGSAVE: " + why);
  // BGSAVE is answered before the snapshot is written, so ok means that Redis took the request,
  // not that a file exists. The text is built with its length, as Redis strings may contain null
  // bytes.
  const std::string said = reply->type == REDIS_REPLY_STATUS || reply->type == REDIS_REPLY_STRING
                               ? std::string(reply->str, reply->len)
                               : std::string("BGSAVE taken");
  return {true, "backup is Redis's own: BGSAVE asked of " + to_string(address) + ": " + said};
}

}  // namespace

BackupResult backup_world_now(const BackupPlace& place) {
  return place.redis ? backup_redis(*place.redis, place.observer) : backup_sqlite(place.data_dir);
}

}  // namespace poromina::server
