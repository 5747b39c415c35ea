#include "platform/prefs/SqliteConnection.h"

#include <sqlite3.h>

#include <cassert>
#include <cctype>
#include <utility>

#include "platform/prefs/SqliteStatement.h"

namespace poromina::platform {

namespace {

// Long enough to wait out the support command writing at the same time.
constexpr int kBusyTimeoutMs = 2000;

// The path part of a file: URI, every byte but unreserved ones and "/" escaped.
std::string uri_path(const std::filesystem::path& file) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : std::filesystem::absolute(file).string()) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = std::isalnum(byte) != 0 || c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<SqliteConnection> SqliteConnection::open(const std::filesystem::path& file,
                                                         std::string* error) {
  return open_with(file.string(), file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
}

std::unique_ptr<SqliteConnection> SqliteConnection::open_read_only(const std::filesystem::path& file,
                                                                   std::string* error) {
  // Without a write-ahead log nobody is writing: read the file as it stands,
  // so that no -wal or -shm file is made (in a read-only folder it could not
  // be). With one, the log holds changes the file does not have yet.
  std::error_code ec;
  const bool log_present = std::filesystem::exists(file.string() + "-wal", ec);
  const std::string uri = "file:" + uri_path(file) + "?mode=ro" + (log_present ? "" : "&immutable=1");
  return open_with(uri, file, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, error);
}

std::unique_ptr<SqliteConnection> SqliteConnection::open_with(const std::string& name, const std::filesystem::path& file,
                                                              int mode, std::string* error) {
  sqlite3* db = nullptr;
  const int flags = mode | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_EXRESCODE;
  const int result = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (result != SQLITE_OK) {
    if (error != nullptr) {
      *error = "cannot open " + file.string() + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result));
    }
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  const bool read_only = (mode & SQLITE_OPEN_READONLY) != 0;
  return std::unique_ptr<SqliteConnection>(new SqliteConnection(db, file, read_only));
}

SqliteConnection::SqliteConnection(sqlite3* db, std::filesystem::path file, bool read_only)
    : db_(db), file_(std::move(file)), read_only_(read_only) {
  assert(db_ != nullptr);
}

SqliteConnection::~SqliteConnection() { sqlite3_close(db_); }

std::optional<std::string> SqliteConnection::refuse_write() {
  if (!read_only_) return std::nullopt;
  if (refusal_reported_.exchange(true)) return std::string();
  return "prefs: progress cannot be saved: " + file_.string() + " is read-only; playing on with what it holds";
}

std::string SqliteConnection::last_error() const { return sqlite3_errmsg(db_); }

bool SqliteConnection::busy() const {
  const int primary = sqlite3_extended_errcode(db_) & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool SqliteConnection::run(std::string_view sql) {
  SqliteStatement statement(db_, sql);
  SqliteStatement::Step step = statement.step();
  while (step == SqliteStatement::Step::row) step = statement.step();
  return step == SqliteStatement::Step::done;
}

}  // namespace poromina::platform
