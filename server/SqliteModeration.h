#pragma once
// The moderation list in the world's SQLite file, in a table of its own
// (`moderation`), on a connection of its own: the world's writer thread and
// the console never share one.

#include <filesystem>
#include <memory>

#include "server/ModerationStore.h"

struct sqlite3;

namespace poromina::server {

class SqliteModeration final : public ModerationStore {
 public:
  // The world file must already be open as the world's store (that checks
  // and makes its tables); the moderation table is made when missing.
  static std::unique_ptr<SqliteModeration> open(const std::filesystem::path& world_file, std::string* error);
  ~SqliteModeration() override;
  SqliteModeration(const SqliteModeration&) = delete;
  SqliteModeration& operator=(const SqliteModeration&) = delete;

  std::optional<ModerationList> load(std::string* error) override;
  bool change(const ModerationChange& change, std::string* error) override;
  bool set_words(const std::vector<std::string>& words, std::string* error) override;

 private:
  explicit SqliteModeration(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

}  // namespace poromina::server
