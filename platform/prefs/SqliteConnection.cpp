#include "platform/prefs/SqliteConnection.h"

#include <sqlite3.h>

#include <cassert>
#include <utility>

#include "platform/prefs/SqliteStatement.h"

namespace poromina::platform {

namespace {

// Long enough to wait out the support command writing at the same time.
constexpr int kBusyTimeoutMs = 2000;

}  // namespace

std::unique_ptr<SqliteConnection> SqliteConnection::open(const std::filesystem::path& file,
                                                         std::string* error) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                    SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_EXRESCODE;
  const int result = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (result != SQLITE_OK) {
    if (error != nullptr) {
      *error = "cannot open " + file.string() + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result));
    }
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return std::unique_ptr<SqliteConnection>(new SqliteConnection(db, file));
}

SqliteConnection::SqliteConnection(sqlite3* db, std::filesystem::path file)
    : db_(db), file_(std::move(file)) {
  assert(db_ != nullptr);
}

SqliteConnection::~SqliteConnection() { sqlite3_close(db_); }

std::string SqliteConnection::last_error() const { return sqlite3_errmsg(db_); }

bool SqliteConnection::run(std::string_view sql) {
  SqliteStatement statement(db_, sql);
  SqliteStatement::Step step = statement.step();
  while (step == SqliteStatement::Step::row) step = statement.step();
  return step == SqliteStatement::Step::done;
}

}  // namespace poromina::platform
