/*
 * Lays out the world file's tables and examines a file before its world is read: a known schema
 * version, the tables present, SQLite's integrity check. The checks change nothing and, where they
 * take an `error`, put the reason for a refusal there. Two functions do write: copy_database fills
 * another file, and add_row_sums, which needs rows that read_world has already accepted, gives an
 * older file its sums and its new version in one transaction.
 */
#include "server/SqliteWorldFile.h"

#include <string_view>

#include "server/SqliteStatement.h"
#include "server/WorldRowSum.h"

namespace poromina::server {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL, sum INTEGER);
CREATE TABLE IF NOT EXISTS players (
  id INTEGER PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  prefecture INTEGER NOT NULL,
  country INTEGER NOT NULL,
  total INTEGER NOT NULL,
  daily INTEGER NOT NULL,
  daily_day INTEGER NOT NULL,
  sum INTEGER);
CREATE TABLE IF NOT EXISTS prefectures (number INTEGER PRIMARY KEY, points INTEGER NOT NULL, sum INTEGER);
CREATE TABLE IF NOT EXISTS countries (number INTEGER PRIMARY KEY, points INTEGER NOT NULL, sum INTEGER);
CREATE TABLE IF NOT EXISTS chat (
  seq INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  rank INTEGER NOT NULL,
  text TEXT NOT NULL,
  stamp TEXT NOT NULL,
  sum INTEGER);
)sql";

constexpr const char* kTables[] = {"counters", "players", "prefectures", "countries", "chat"};

// The sum column is nullable only so that ALTER TABLE can add it to a
// schema 1 file; a row without one in a schema 2 file is refused at read.
bool add_sum_columns(sqlite3* db, std::string* error) {
  // A table name cannot be a bound parameter, so it is joined in, from the constant list above.
  for (const char* table : kTables) {
    const std::string sql = std::string("ALTER TABLE ") + table + " ADD COLUMN sum INTEGER";
    if (!sqlite_exec(db, sql.c_str(), error)) return false;
  }
  return true;
}

// Reads the table instead of the snapshot, which holds lap and population alone: load_counters
// also checks the sum of a row with another name, so that row needs one too.
bool sum_counters(sqlite3* db, std::string* error) {
  Statement rows(db, "SELECT name, value FROM counters");
  Statement update(db, "UPDATE counters SET sum = ?2 WHERE name = ?1");
  if (!rows.ok() || !update.ok()) return sqlite_fail(db, error);
  // The rows are collected first, so no UPDATE runs while the SELECT is still walking the same
  // table.
  std::vector<std::pair<std::string, std::int64_t>> all;
  while (rows.step() == SQLITE_ROW) all.emplace_back(rows.text(0), rows.integer(1));
  for (const auto& [name, value] : all) {
    if (!update.bind(1, name).bind(2, counter_sum(name, value)).run()) return sqlite_fail(db, error);
  }
  return true;
}

bool sum_rows(sqlite3* db, const WorldSnapshot& world, std::string* error) {
  Statement player(db, "UPDATE players SET sum = ?2 WHERE id = ?1");
  Statement prefecture(db, "UPDATE prefectures SET sum = ?2 WHERE number = ?1");
  Statement country(db, "UPDATE countries SET sum = ?2 WHERE number = ?1");
  Statement chat(db, "UPDATE chat SET sum = ?2 WHERE seq = ?1");
  if (!player.ok() || !prefecture.ok() || !country.ok() || !chat.ok()) return sqlite_fail(db, error);
  // After the first failure `ok &&` skips every later bind and step, so sqlite_fail still finds
  // the message of the statement that failed.
  bool ok = true;
  for (const auto& p : world.players) ok = ok && player.bind(1, static_cast<std::int64_t>(p.id)).bind(2, player_sum(p)).run();
  for (const auto& a : world.prefectures) {
    const auto points = static_cast<std::int64_t>(a.points);
    // The table name must be the one load_areas passes to area_sum, or the sum will not match at
    // the next read.
    ok = ok && prefecture.bind(1, std::int64_t{a.number}).bind(2, area_sum("prefectures", a.number, points)).run();
  }
  for (const auto& a : world.countries) {
    const auto points = static_cast<std::int64_t>(a.points);
    ok = ok && country.bind(1, std::int64_t{a.number}).bind(2, area_sum("countries", a.number, points)).run();
  }
  for (const auto& line : world.chat) ok = ok && chat.bind(1, static_cast<std::int64_t>(line.seq)).bind(2, chat_sum(line)).run();
  return ok || sqlite_fail(db, error);
}

}  // namespace

const char* world_schema_sql() { return kSchema; }

std::int64_t world_schema_version(sqlite3* db) {
  Statement version(db, "PRAGMA user_version");
  return version.ok() && version.step() == SQLITE_ROW ? version.integer(0) : -1;
}

bool check_world_schema_version(std::int64_t version, std::string* error) {
  // Version 1 passes because the store adds the sums afterwards. Version 3 is refused with "store
  // has schema version 3, this server knows 2 (and reads 1)".
  if (version == 0 || version == 1 || version == kWorldSchemaVersion) return true;
  if (error) {
    *error = "store has schema version " + std::to_string(version) + ", this server knows " +
             std::to_string(kWorldSchemaVersion) + " (and reads 1)";
  }
  return false;
}

bool check_world_tables(sqlite3* db, std::string* error) {
  Statement q(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
  if (!q.ok()) return sqlite_fail(db, error);
  std::string missing;
  for (const char* table : kTables) {
    // SQLite refuses a bind on a statement that has been stepped and not reset, so each round ends
    // with reset() before the next name is bound.
    q.bind(1, std::string_view(table));
    const bool found = q.step() == SQLITE_ROW && q.integer(0) == 1;
    q.reset();
    if (!found) missing += (missing.empty() ? "" : ", ") + std::string(table);
  }
  if (missing.empty()) return true;
  if (error) {
    *error = "the file exists but has no " + missing +
             " table: it is not a world file, or it was emptied; restore the world from a backup "
             "(see \"Restoring the world\" in the server's README)";
  }
  return false;
}

std::optional<std::vector<std::string>> integrity_problems(sqlite3* db, std::string* error) {
  Statement q(db, "PRAGMA integrity_check(100)");
  if (!q.ok()) {
    sqlite_fail(db, error);
    return std::nullopt;
  }
  std::vector<std::string> found;
  int rc = SQLITE_ROW;
  // A whole file gives the single row "ok", which is dropped, so an empty list means no damage.
  // The code that ends the loop is kept: a check that broke off midway must not pass for one that
  // found nothing.
  while ((rc = q.step()) == SQLITE_ROW) {
    std::string line = q.text(0);
    if (line != "ok") found.push_back(std::move(line));
  }
  if (rc != SQLITE_DONE) {
    sqlite_fail(db, error);
    return std::nullopt;
  }
  return found;
}

// Only lines that name an index entry: damage to a b-tree's pages, even an
// index's, is not mended on a guess.
bool only_index_entries(const std::vector<std::string>& problems) {
  if (problems.empty() || problems.size() >= 100) return false;  // 100: the check stopped counting
  for (const std::string& line : problems) {
    // rfind(text, 0) == 0 tests how the line begins. "row 5 missing from index
    // sqlite_autoindex_players_1" passes; a line that begins with a tree or page number does not,
    // and one such line rejects the whole list.
    const bool entry = (line.rfind("row ", 0) == 0 && line.find(" missing from index ") != std::string::npos) ||
                       line.rfind("wrong # of entries in index ", 0) == 0 ||
                       line.rfind("non-unique entry in index ", 0) == 0;
    if (!entry) return false;
  }
  return true;
}

std::string describe_integrity_problems(const std::vector<std::string>& problems) {
  std::string found;
  // At most three problems are quoted: a, b, c, d gives "the file is damaged: a; b; c; and more".
  // Callers pass a list that is not empty.
  for (std::size_t i = 0; i < problems.size() && i < 3; ++i) found += (i == 0 ? "" : "; ") + problems[i];
  return "the file is damaged: " + found + (problems.size() > 3 ? "; and more" : "");
}

bool check_world_integrity(sqlite3* db, std::string* error) {
  const auto problems = integrity_problems(db, error);
  if (!problems) return false;
  if (problems->empty()) return true;
  if (error) *error = describe_integrity_problems(*problems);
  return false;
}

bool copy_database(sqlite3* from, const std::filesystem::path& to, std::string* error) {
  sqlite3* copy = nullptr;
  // A file already at `to` would be opened and overwritten, so the caller picks a free name. Even
  // a failed open usually yields a handle, which is why the message and the close below use `copy`
  // in either case.
  int rc = sqlite3_open_v2(to.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", from, "main");
    if (backup) {
      // -1 copies all remaining pages in one step. Success is SQLITE_DONE, turned into SQLITE_OK
      // below; a busy or locked database stays an error.
      rc = sqlite3_backup_step(backup, -1);
      sqlite3_backup_finish(backup);
      rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
      std::string why;
      // The copied pages carry the source's WAL setting, so it is switched off here, after
      // sqlite3_backup_finish, because the target connection must not be used while the backup
      // runs.
      if (rc == SQLITE_OK && !sqlite_exec(copy, "PRAGMA journal_mode = DELETE", &why)) rc = sqlite3_errcode(copy);
    } else {
      rc = sqlite3_errcode(copy);
    }
  }
  if (rc != SQLITE_OK && error) *error = to.string() + ": " + (copy ? sqlite3_errmsg(copy) : sqlite3_errstr(rc));
  sqlite3_close(copy);
  return rc == SQLITE_OK;
}

bool add_row_sums(sqlite3* db, const WorldSnapshot& world, std::string* error) {
  if (!sqlite_exec(db, "BEGIN IMMEDIATE", error)) return false;
  const std::string version = "PRAGMA user_version = " + std::to_string(kFirstSummedSchema);
  // The columns come first because the UPDATE statements cannot be prepared without them. The
  // version is part of the same transaction, so a failure at any step leaves a file of the old
  // version without sums, and the next start can try again.
  const bool ok = add_sum_columns(db, error) && sum_counters(db, error) && sum_rows(db, world, error) &&
                  sqlite_exec(db, version.c_str(), error) && sqlite_exec(db, "COMMIT", error);
  // The rollback gets no `error`, so the reason of the step that failed is kept.
  if (!ok) sqlite_exec(db, "ROLLBACK", nullptr);
  return ok;
}

}  // namespace poromina::server
