#pragma once
// The world in one SQLite file: WAL journal, synced on every commit (one per
// save batch). Each save is one transaction, with bound parameters only.
// Every row carries a checksum of its values (see SqliteWorldFile.h).

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <map>
#include <vector>
#include <string>

#include "server/FileLock.h"
#include "server/Logger.h"
#include "server/WorldStore.h"

struct sqlite3;

namespace poromina::server {

class SqliteWorldStore final : public WorldStore {
 public:
  // Creates the file and its tables when missing; a file that exists
  // without them is refused, not started over. Before anything is read, a
  // journal left by a crash is checked frame by frame and the file page by
  // page: a world that would start changed is refused with the reason.
  // Refused while another process has the same file open as a store
  // (FILE.lock is held). `log` (may be null) hears of rows a save skips.
  static std::unique_ptr<SqliteWorldStore> open(const std::filesystem::path& file, std::string* error,
                                                Logger* log = nullptr);
  ~SqliteWorldStore() override;
  SqliteWorldStore(const SqliteWorldStore&) = delete;
  SqliteWorldStore& operator=(const SqliteWorldStore&) = delete;

  std::optional<WorldSnapshot> load(std::string* error) override;
  // A row the file refuses (a constraint) is skipped and logged once with
  // what it held; every other row of the batch is saved. Only a failure of
  // the file itself (disk full, I/O) fails the whole batch.
  bool save(WorldChanges changes, std::string* error) override;

  // Copies the world as it stands into `file` (made anew) with SQLite's
  // online backup; not while a save runs on another thread.
  bool backup_to(const std::filesystem::path& file, std::string* error);
  // Rows whose latest change a save had to skip and no later save wrote.
  std::size_t unsaved_rows() const { return unsaved_count_.load(); }
  // Each of them with the values that were not saved, latest first seen;
  // not while a save runs on another thread.
  std::vector<std::string> describe_unsaved_rows() const;

 private:
  SqliteWorldStore(std::unique_ptr<FileLock> lock, sqlite3* db, Logger* log)
      : lock_(std::move(lock)), db_(db), log_(log) {}
  bool save_in_transaction(const WorldChanges& changes, std::string* error);
  // false when the failure was the file's, not the row's.
  bool row_done(int rc, const std::string& row, const std::string& kept, const std::string& why);
  void note_saved(const std::string& row);

  std::unique_ptr<FileLock> lock_;  // released after the database is closed
  sqlite3* db_ = nullptr;
  Logger* log_ = nullptr;
  std::map<std::string, std::string> unsaved_;  // row skipped (logged once) -> its latest values
  std::atomic<std::size_t> unsaved_count_{0};
};

}  // namespace poromina::server
