/*
 * Keeps the moderation list as rows of kind and value in a table inside the world's SQLite file,
 * over a connection of its own. Opening creates the table if needed; after that the list is read
 * whole, changed one row at a time, or has all its words replaced in one transaction. Failures
 * come back as false or an empty result, with SQLite's message as the reason.
 */
#include "server/SqliteModeration.h"

#include <sqlite3.h>

#include "server/SqliteStatement.h"

namespace poromina::server {
namespace {

constexpr const char* kTable = R"sql(
CREATE TABLE IF NOT EXISTS moderation (
  kind TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (kind, value));
)sql";

// The writer thread may hold the file for a whole batch.
constexpr int kBusyMilliseconds = 5000;

// These names are stored in the file and compared again in load(), so changing one would orphan
// existing rows. Words have no Kind; set_words() writes "word" itself.
const char* kind_name(ModerationChange::Kind kind) {
  switch (kind) {
    case ModerationChange::Kind::Mute: return "mute";
    case ModerationChange::Kind::Ban: return "ban";
    case ModerationChange::Kind::BanRange: return "range";
  }
  return "";
}

// Reads the connection's latest error, so call it before any other call on `db`.
bool fail(sqlite3* db, std::string* error) {
  if (error) *error = std::string("world file: ") + sqlite3_errmsg(db);
  return false;
}

}  // namespace

std::unique_ptr<SqliteModeration> SqliteModeration::open(const std::filesystem::path& world_file, std::string* error) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(world_file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // Owned before the result is checked, as SQLite can return a handle even when opening fails, and
  // that must be closed too.
  std::unique_ptr<SqliteModeration> store(new SqliteModeration(db));
  if (rc != SQLITE_OK) {
    if (error) *error = world_file.string() + ": " + (db ? sqlite3_errmsg(db) : "cannot be opened");
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyMilliseconds);
  char* message = nullptr;
  if (sqlite3_exec(db, kTable, nullptr, nullptr, &message) != SQLITE_OK) {
    if (error) *error = world_file.string() + ": " + (message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return nullptr;
  }
  return store;
}

SqliteModeration::~SqliteModeration() { sqlite3_close(db_); }

std::optional<ModerationList> SqliteModeration::load(std::string* error) {
  // Row order is insertion order, which keeps the words in the order they were given.
  Statement q(db_, "SELECT kind, value FROM moderation ORDER BY rowid");
  if (!q.ok()) {
    fail(db_, error);
    return std::nullopt;
  }
  ModerationList list;
  int rc = SQLITE_ROW;
  while ((rc = q.step()) == SQLITE_ROW) {
    const std::string kind = q.text(0);
    std::string value = q.text(1);
    if (kind == "mute") {
      list.muted.insert(std::move(value));
    } else if (kind == "ban") {
      list.banned.insert(std::move(value));
    } else if (kind == "range") {
      list.banned_ranges.insert(std::move(value));
    } else if (kind == "word") {
      list.words.push_back(std::move(value));
    }
  }
  // A read that broke off midway gives no list, rather than one with bans missing.
  if (rc != SQLITE_DONE) {
    fail(db_, error);
    return std::nullopt;
  }
  return list;
}

// Adding a row that exists or removing one that does not also succeeds.
bool SqliteModeration::change(const ModerationChange& change, std::string* error) {
  Statement q(db_, change.add ? "INSERT OR IGNORE INTO moderation (kind, value) VALUES (?1, ?2)"
                              : "DELETE FROM moderation WHERE kind = ?1 AND value = ?2");
  if (!q.ok() || !q.bind(1, kind_name(change.kind)).bind(2, change.value).run()) return fail(db_, error);
  return true;
}

bool SqliteModeration::set_words(const std::vector<std::string>& words, std::string* error) {
  // Takes the write lock at once, so waiting for the writer happens here and not halfway through.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(db_, error);
  Statement clear(db_, "DELETE FROM moderation WHERE kind = 'word'");
  Statement add(db_, "INSERT OR IGNORE INTO moderation (kind, value) VALUES ('word', ?1)");
  bool ok = clear.ok() && add.ok() && clear.run();
  for (const auto& word : words) {
    if (!ok) break;
    ok = add.bind(1, word).run();
  }
  if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  // The message is taken before the rollback, which would replace it. The old words then stay.
  fail(db_, error);
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

}  // namespace poromina::server
