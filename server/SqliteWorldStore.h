#pragma once
// The world in one SQLite file: WAL journal, synced on every commit (one per
// save batch). Each save is one transaction, with bound parameters only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "server/FileLock.h"
#include "server/WorldStore.h"

struct sqlite3;

namespace poromina::server {

class SqliteWorldStore final : public WorldStore {
 public:
  // Creates the file and its tables when missing; a file that exists
  // without them is refused, not started over. Refused while another
  // process has the same file open as a store (FILE.lock is held).
  static std::unique_ptr<SqliteWorldStore> open(const std::filesystem::path& file, std::string* error);
  ~SqliteWorldStore() override;
  SqliteWorldStore(const SqliteWorldStore&) = delete;
  SqliteWorldStore& operator=(const SqliteWorldStore&) = delete;

  std::optional<WorldSnapshot> load(std::string* error) override;
  bool save(WorldChanges changes, std::string* error) override;

 private:
  SqliteWorldStore(std::unique_ptr<FileLock> lock, sqlite3* db) : lock_(std::move(lock)), db_(db) {}
  bool save_in_transaction(const WorldChanges& changes, std::string* error);

  std::unique_ptr<FileLock> lock_;  // released after the database is closed
  sqlite3* db_ = nullptr;
};

}  // namespace poromina::server
