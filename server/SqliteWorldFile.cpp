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
  for (const char* table : kTables) {
    const std::string sql = std::string("ALTER TABLE ") + table + " ADD COLUMN sum INTEGER";
    if (!sqlite_exec(db, sql.c_str(), error)) return false;
  }
  return true;
}

bool sum_counters(sqlite3* db, std::string* error) {
  Statement rows(db, "SELECT name, value FROM counters");
  Statement update(db, "UPDATE counters SET sum = ?2 WHERE name = ?1");
  if (!rows.ok() || !update.ok()) return sqlite_fail(db, error);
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
  bool ok = true;
  for (const auto& p : world.players) ok = ok && player.bind(1, static_cast<std::int64_t>(p.id)).bind(2, player_sum(p)).run();
  for (const auto& a : world.prefectures) {
    const auto points = static_cast<std::int64_t>(a.points);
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

bool check_world_integrity(sqlite3* db, std::string* error) {
  Statement q(db, "PRAGMA integrity_check(20)");
  if (!q.ok()) return sqlite_fail(db, error);
  std::string found;
  int rc = SQLITE_ROW;
  int lines = 0;
  while ((rc = q.step()) == SQLITE_ROW) {
    const std::string line = q.text(0);
    if (line == "ok") return true;
    if (++lines <= 3) found += (found.empty() ? "" : "; ") + line;
  }
  if (rc != SQLITE_DONE) return sqlite_fail(db, error);
  if (error) *error = "the file is damaged: " + found + (lines > 3 ? "; and more" : "");
  return false;
}

bool add_row_sums(sqlite3* db, const WorldSnapshot& world, std::string* error) {
  if (!sqlite_exec(db, "BEGIN IMMEDIATE", error)) return false;
  const std::string version = "PRAGMA user_version = " + std::to_string(kFirstSummedSchema);
  const bool ok = add_sum_columns(db, error) && sum_counters(db, error) && sum_rows(db, world, error) &&
                  sqlite_exec(db, version.c_str(), error) && sqlite_exec(db, "COMMIT", error);
  if (!ok) sqlite_exec(db, "ROLLBACK", nullptr);
  return ok;
}

}  // namespace poromina::server
