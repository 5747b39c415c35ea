#include "platform/prefs/RecoveryCopy.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/prefs/PrivateFiles.h"
#include "platform/prefs/SqliteConnection.h"
#include "platform/prefs/StoreCheck.h"

namespace poromina::platform {

namespace {

bool fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

// Reads errno, so call it straight after the failed call, before anything else can overwrite it.
std::string system_failure(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// Opened, synced and closed by path: no SQLite connection of this process
// has these files open, so closing drops nobody's locks.
bool sync_path(const std::filesystem::path& path, int flags, std::string* error) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return fail(error, system_failure("cannot open", path));
  const bool synced = ::fsync(fd) == 0;
  // The message is built before close(), which may change errno.
  const std::string why = synced ? std::string() : system_failure("cannot sync", path);
  ::close(fd);
  return synced || fail(error, why);
}

// The rename reaches the disk only with its folder.
bool rename_durably(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(error, system_failure("cannot rename", from));
  // A bare file name has an empty parent path, so its folder is ".". If only the folder sync
  // fails, the result is false although the rename has already happened.
  const std::filesystem::path folder = to.parent_path().empty() ? "." : to.parent_path();
  return sync_path(folder, O_RDONLY | O_DIRECTORY, error);
}

bool backup_into(SqliteConnection& store, sqlite3* destination, StoredKeys* keys, std::string* error) {
  // One lock spans both the copying and the key listing, so no thread that honours the mutex can
  // add an entry in between and make the two differ. The mutex is not recursive: callers must not
  // hold it.
  const std::lock_guard lock(store.mutex());
  sqlite3_backup* backup = sqlite3_backup_init(destination, "main", store.handle(), "main");
  if (backup == nullptr) return fail(error, std::string("cannot start the copy: ") + sqlite3_errmsg(destination));
  // -1 copies all pages in one step, so only SQLITE_DONE is success. The backup is finished before
  // the result is looked at, which releases it on failure too.
  const int stepped = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE) return fail(error, std::string("cannot copy: ") + sqlite3_errstr(stepped));
  std::string why;
  *keys = stored_keys(store, &why);
  // An empty key list is also what a store without entries gives, so the message alone tells
  // failure from success.
  return why.empty() || fail(error, "cannot read the store's keys: " + why);
}

// The copy is one file: out of WAL mode, so it needs no -wal beside it.
bool write_backup(SqliteConnection& store, const std::filesystem::path& file, StoredKeys* keys, std::string* error) {
  sqlite3* destination = nullptr;
  // Without SQLITE_OPEN_CREATE the file must already exist; write_recovery_copy makes it first,
  // with its private mode.
  int result = sqlite3_open_v2(file.c_str(), &destination, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  bool ok = result == SQLITE_OK || fail(error, "cannot open " + file.string() + ": " + sqlite3_errstr(result));
  ok = ok && backup_into(store, destination, keys, error);
  if (ok) {
    // This has to follow the backup, which brings over the store's header page and the journal
    // mode recorded there.
    result = sqlite3_exec(destination, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    ok = result == SQLITE_OK || fail(error, "cannot set up " + file.string() + ": " + sqlite3_errmsg(destination));
  }
  // Reached on failure as well: SQLite can hand out a handle even when opening fails, and closing
  // null does nothing.
  sqlite3_close(destination);
  return ok;
}

std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

// The stamp counts whole seconds, so two moves within one second want the same name; the second
// gets "-2". symlink_status does not follow links, so a dangling link also counts as taken.
std::filesystem::path free_aside_name(const std::filesystem::path& file) {
  const std::string base = file.string() + ".damaged-" + utc_stamp();
  std::filesystem::path candidate = base;
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)); ++n) {
    candidate = base + "-" + std::to_string(n);
  }
  return candidate;
}

}  // namespace

bool write_recovery_copy(SqliteConnection& store, const std::filesystem::path& copy, std::string* error) {
  const std::filesystem::path temporary = copy.string() + ".tmp";
  std::error_code ec;
  std::filesystem::remove(temporary, ec);  // an unfinished copy of ours, never the player's data
  if (!ensure_private_file(temporary, true, error)) return false;
  StoredKeys keys;
  if (!write_backup(store, temporary, &keys, error)) return false;
  const StoreCheck check = check_store(temporary);
  if (!check.is_whole()) return fail(error, "the new copy " + temporary.string() + " is not whole: " + describe(check));
  if (!(check.keys == keys)) return fail(error, "the new copy does not hold the store's entries");
  return sync_path(temporary, O_RDONLY, error) && rename_durably(temporary, copy, error);
}

// A missing main file is no error: a leftover log or index is still moved. On nullopt, some of the
// files may already bear their new names.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& file, std::string* error) {
  const std::filesystem::path aside = free_aside_name(file);
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(file, ec)) && !rename_durably(file, aside, error)) {
    return std::nullopt;
  }
  // The log and index belong to the damaged file: SQLite finds them by its name.
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::filesystem::path part = file.string() + suffix;
    if (!std::filesystem::exists(std::filesystem::symlink_status(part, ec))) continue;
    if (!rename_durably(part, aside.string() + suffix, error)) return std::nullopt;
  }
  return aside;
}

bool restore_from_copy(const std::filesystem::path& copy, const std::filesystem::path& store, std::string* error) {
  const std::filesystem::path temporary = store.string() + ".restoring";
  std::error_code ec;
  std::filesystem::remove(temporary, ec);  // an unfinished restore of ours
  // copy_file refuses an existing target, hence the removal above. The recovery copy itself stays
  // in place.
  std::filesystem::copy_file(copy, temporary, ec);
  if (ec) return fail(error, "cannot copy " + copy.string() + " to " + temporary.string() + ": " + ec.message());
  // Narrows the mode before the file takes the store's name: 0644 becomes 0600, while 0400 stays.
  return ensure_private_file(temporary, false, error) && sync_path(temporary, O_RDONLY, error) &&
         rename_durably(temporary, store, error);
}

}  // namespace poromina::platform
