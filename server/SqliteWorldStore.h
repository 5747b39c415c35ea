#pragma once
// The world in one SQLite file: WAL journal, synced on every commit (one per
// save batch). Each save is one transaction, with bound parameters only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "server/WorldStore.h"

struct sqlite3;

namespace poromina::server {

class SqliteWorldStore final : public WorldStore {
 public:
  // Creates the file and its tables when missing.
  static std::unique_ptr<SqliteWorldStore> open(const std::filesystem::path& file, std::string* error);
  ~SqliteWorldStore() override;
  SqliteWorldStore(const SqliteWorldStore&) = delete;
  SqliteWorldStore& operator=(const SqliteWorldStore&) = delete;

  std::optional<WorldSnapshot> load(std::string* error) override;
  bool save(const WorldChanges& changes, std::string* error) override;

 private:
  explicit SqliteWorldStore(sqlite3* db) : db_(db) {}
  bool save_in_transaction(const WorldChanges& changes, std::string* error);

  sqlite3* db_ = nullptr;
};

}  // namespace poromina::server
