#pragma once
// The one SQLite connection both preference stores share. Statements on it are
// serialised by mutex(), so the stores can be used from any thread.
#include <filesystem>
#include <memory>
#include <atomic>
#include <mutex>
#include <optional>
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

  // True when opened for reading only: every write is refused.
  bool read_only() const { return read_only_; }
  // For a write on a read-only connection: what to report (the first time;
  // empty afterwards, so the player hears it once). nullopt: write away.
  std::optional<std::string> refuse_write();
  // The player has been told already; refused writes stay quiet.
  void mark_refusal_reported() { refusal_reported_ = true; }

  // SQLite's message for the last failure on this connection.
  std::string last_error() const;
  // The last failure was another connection's lock, not the file's state.
  bool busy() const;
  // Runs fixed SQL that takes no parameters (pragmas, schema, transactions).
  bool run(std::string_view sql);

 private:
  SqliteConnection(sqlite3* db, std::filesystem::path file, bool read_only);
  // `name` is what SQLite opens (a path or a file: URI), `file` the path it names.
  static std::unique_ptr<SqliteConnection> open_with(const std::string& name, const std::filesystem::path& file,
                                                     int flags, std::string* error);

  sqlite3* db_ = nullptr;
  std::filesystem::path file_;
  bool read_only_ = false;
  std::atomic<bool> refusal_reported_{false};
  mutable std::mutex mutex_;
};

}  // namespace poromina::platform
