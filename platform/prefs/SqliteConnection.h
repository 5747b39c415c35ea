#pragma once
// The one SQLite connection both preference stores share. Statements on it are
// serialised by mutex(), so the stores can be used from any thread.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct sqlite3;

namespace poromina::platform {

class SqliteConnection {
 public:
  // nullptr and *error set when the file cannot be opened.
  static std::unique_ptr<SqliteConnection> open(const std::filesystem::path& file, std::string* error);
  // Reading only: the file must exist and is never written.
  static std::unique_ptr<SqliteConnection> open_read_only(const std::filesystem::path& file, std::string* error);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  sqlite3* handle() const { return db_; }
  std::mutex& mutex() const { return mutex_; }
  const std::filesystem::path& file() const { return file_; }

  // SQLite's message for the last failure on this connection.
  std::string last_error() const;
  // Runs fixed SQL that takes no parameters (pragmas, schema, transactions).
  bool run(std::string_view sql);

 private:
  SqliteConnection(sqlite3* db, std::filesystem::path file);
  // `name` is what SQLite opens (a path or a file: URI), `file` the path it names.
  static std::unique_ptr<SqliteConnection> open_with(const std::string& name, const std::filesystem::path& file,
                                                     int flags, std::string* error);

  sqlite3* db_ = nullptr;
  std::filesystem::path file_;
  mutable std::mutex mutex_;
};

}  // namespace poromina::platform
