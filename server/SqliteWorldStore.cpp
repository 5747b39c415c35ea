/*
 * Keeps a world's counters, players, area totals and chat in a database that is read whole once
 * and then updated in batches. Opening takes the lock, makes a missing file from the schema, and
 * checks version and tables before it changes a setting. Loading passes each integer through a
 * range check and gives up on the first bad row, so a snapshot is either complete or absent.
 * Saving upserts full values inside one transaction and trims old chat last. Helpers return false
 * with a reason, and callers chain them so that the first failure is the one reported.
 */
#include "server/SqliteWorldStore.h"

#include <sqlite3.h>

#include <cassert>
#include <climits>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "server/ServerMessage.h"
#include "server/TextRules.h"

namespace poromina::server {
namespace {

// Written into new files and into files whose version is still 0; a file with another number is
// refused, as there is no migration step here.
constexpr int kSchemaVersion = 1;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS players (
  id INTEGER PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  prefecture INTEGER NOT NULL,
  country INTEGER NOT NULL,
  total INTEGER NOT NULL,
  daily INTEGER NOT NULL,
  daily_day INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS prefectures (number INTEGER PRIMARY KEY, points INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS countries (number INTEGER PRIMARY KEY, points INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS chat (
  seq INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  rank INTEGER NOT NULL,
  text TEXT NOT NULL,
  stamp TEXT NOT NULL);
)sql";

// One prepared statement, finalized on scope exit.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) {
    // A failed prepare leaves stmt_ null, so callers check ok() before they bind or read.
    sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Statement& bind(int index, std::int64_t v) {
    sqlite3_bind_int64(stmt_, index, v);
    return *this;
  }
  Statement& bind(int index, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed string may be gone by the time
    // the statement steps.
    sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  // Runs a write to completion and readies the statement for the next one.
  bool run() {
    const int rc = step();
    // Without the reset the next bind on this statement would be rejected as misuse.
    sqlite3_reset(stmt_);
    // A reset alone keeps the old bindings; cleared, a parameter that is not bound next time is
    // NULL instead of the previous row's value.
    sqlite3_clear_bindings(stmt_);
    return rc == SQLITE_DONE;
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  sqlite3_stmt* get() const { return stmt_; }
  int type(int column) const { return sqlite3_column_type(stmt_, column); }
  std::string text(int column) const {
    // The text is fetched before its length, so that the byte count is that of the UTF-8 form. The
    // pointer lasts only until the next step, hence the copy; NULL becomes an empty string.
    const auto* p = sqlite3_column_text(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

bool exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  if (error) *error = message ? message : sqlite3_errmsg(db);
  // The message is allocated by SQLite and has to be freed by it, after the copy above; freeing
  // null does nothing.
  sqlite3_free(message);
  return false;
}

bool fail(sqlite3* db, std::string* error) {
  if (error) *error = sqlite3_errmsg(db);
  return false;
}

// Values must not exceed INT64_MAX: a larger one would be stored as a negative number, which the
// range checks refuse at the next load.
std::int64_t as_db(std::uint64_t v) { return static_cast<std::int64_t>(v); }

constexpr std::int64_t kNoLimit = INT64_MAX;
constexpr std::int64_t kMostArea = INT16_MAX;  // area numbers travel as 16 bits

// A stored integer the world can take as it is. Read as text, a number cut
// to 16 bits or a negative total clamped to 0, a damaged row would load as
// some other value and be saved back over the real one; it is refused with
// its row named instead.
class IntegerColumns {
 public:
  IntegerColumns(const Statement& q, std::string row) : q_(q), row_(std::move(row)) {}

  // Remembers the first problem and returns 0 from then on, so a caller can read a whole row and
  // check problem() once, before it uses any of the values.
  std::int64_t get(int column, const char* name, std::int64_t low, std::int64_t high) {
    if (!problem_.empty()) return 0;
    // The type is checked first because SQLite would otherwise convert: a total stored as 'abc'
    // would read as 0.
    if (q_.type(column) != SQLITE_INTEGER) {
      problem_ = row_ + " has " + name + " '" + q_.text(column).substr(0, 40) + "', not an integer";
      return 0;
    }
    const std::int64_t v = q_.integer(column);
    // Both bounds are inclusive. A total of -5 in player row 7 gives "stored player row 7 has
    // total -5, outside 0..", with no upper number because the limit is kNoLimit.
    if (v < low || v > high) {
      problem_ = row_ + " has " + name + " " + std::to_string(v) + ", outside " + std::to_string(low) + ".." +
                 (high == kNoLimit ? std::string() : std::to_string(high));
      return 0;
    }
    return v;
  }
  // Empty while every column read was fine.
  const std::string& problem() const { return problem_; }

 private:
  // Reads whatever row the statement is on, so an instance serves one row and is made anew after
  // each step.
  const Statement& q_;
  std::string row_;
  std::string problem_;
};

bool refuse(const std::string& problem, std::string* error) {
  if (error) *error = problem;
  return false;
}

// Has to match the tables in kSchema. That schema is run only on new files, so a table added to
// both makes existing worlds fail check_tables until something else creates it there.
constexpr const char* kTables[] = {"counters", "players", "prefectures", "countries", "chat"};
// Names come from HELLO and NAME, whose limit can be set up to this.
constexpr std::size_t kMaxStoredName = 255;

// A file that exists but lacks a table is not a world to start over on: it is
// someone's world emptied or damaged, and only the operator can say which.
bool check_tables(sqlite3* db, std::string* error) {
  Statement q(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
  if (!q.ok()) return fail(db, error);
  std::string missing;
  for (const char* table : kTables) {
    q.bind(1, std::string_view(table));
    const bool found = q.step() == SQLITE_ROW && q.integer(0) == 1;
    // The statement has to be reset before the next name can be bound; the binding itself is
    // simply overwritten.
    sqlite3_reset(q.get());
    if (!found) missing += (missing.empty() ? "" : ", ") + std::string(table);
  }
  if (missing.empty()) return true;
  if (error) {
    *error = "the file exists but has no " + missing +
             " table: it is not a world file, or it was emptied; move it away to start a new world";
  }
  return false;
}

// A new world is made whole under another name and then moved in place, so
// the world file never exists without its tables.
bool create_world_file(const std::filesystem::path& file, std::string* error) {
  const std::filesystem::path partial = file.string() + ".new";
  std::error_code ignored;
  // Clears what an interrupted creation left behind; CREATE TABLE IF NOT EXISTS would otherwise
  // keep its old contents.
  std::filesystem::remove(partial, ignored);
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(partial.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  const std::string schema = std::string("BEGIN;") + kSchema + "PRAGMA user_version = " +
                             std::to_string(kSchemaVersion) + ";COMMIT;";
  // The journal mode is set ahead of the schema's BEGIN, since SQLite cannot switch to WAL inside
  // a transaction. Tables and version then commit together.
  ok = ok && exec(db, "PRAGMA journal_mode = WAL", error) && exec(db, schema.c_str(), error);
  // Covers a failed open, where exec never ran to give a reason. It has to come before the close,
  // which ends the handle.
  if (!ok && error && error->empty()) *error = sqlite3_errmsg(db);
  // Closing the last connection folds the WAL back into the database, so the rename below has one
  // complete file to move.
  sqlite3_close(db);
  std::error_code ec;
  if (ok) std::filesystem::rename(partial, file, ec);
  if (ok && ec) {
    if (error) *error = "cannot move the new world into place: " + ec.message();
    ok = false;
  }
  if (!ok) std::filesystem::remove(partial, ignored);
  return ok;
}

std::int64_t schema_version(sqlite3* db) {
  Statement version(db, "PRAGMA user_version");
  // -1 means the version could not be read, as distinct from 0, a readable file with no version
  // set.
  return version.ok() && version.step() == SQLITE_ROW ? version.integer(0) : -1;
}

// Only looks: a store of another version is left as it is.
bool check_schema_version(sqlite3* db, std::string* error) {
  const auto found = schema_version(db);
  if (found < 0) return fail(db, error);
  // 0 is let through here; open() stamps such a file with the current version once its tables are
  // found.
  if (found != 0 && found != kSchemaVersion) {
    if (error) *error = "store has schema version " + std::to_string(found) + ", this server knows " +
                        std::to_string(kSchemaVersion);
    return false;
  }
  return true;
}

bool load_counters(sqlite3* db, WorldSnapshot& out, std::string* error) {
  Statement q(db, "SELECT name, value FROM counters");
  if (!q.ok()) return fail(db, error);
  WorldCounters counters;
  int found = 0;
  int rc = SQLITE_ROW;
  while ((rc = q.step()) == SQLITE_ROW) {
    const std::string name = q.text(0);
    IntegerColumns row(q, "stored counter " + name);
    if (name == "lap") {
      // The world checks the lap's range; here it only has to fit.
      counters.lap = static_cast<std::int16_t>(row.get(1, "value", INT16_MIN, INT16_MAX));
      ++found;
    } else if (name == "population") {
      counters.population = static_cast<std::uint64_t>(row.get(1, "value", 0, kNoLimit));
      ++found;
    }
    if (!row.problem().empty()) return refuse(row.problem(), error);
  }
  // The loop also ends on a read error. Unchecked, the rows read so far would pass for the whole
  // table; the other loaders end with the same test.
  if (rc != SQLITE_DONE) return fail(db, error);
  // Names are unique, so 2 means both counters were there. With one missing, neither is taken and
  // out.counters stays as it was.
  if (found == 2) out.counters = counters;
  return true;
}

bool load_players(sqlite3* db, WorldSnapshot& out, std::string* error) {
  Statement q(db, "SELECT id, key, name, prefecture, country, total, daily, daily_day FROM players ORDER BY id");
  if (!q.ok()) return fail(db, error);
  int rc = SQLITE_ROW;
  while ((rc = q.step()) == SQLITE_ROW) {
    PlayerRecord p;
    IntegerColumns row(q, "stored player row " + q.text(0));
    // The bounds given to get() match the target types, so none of these narrowing casts can
    // change a value that is kept.
    p.id = static_cast<std::uint64_t>(row.get(0, "id", 1, kNoLimit));
    p.key = q.text(1);
    p.name = q.text(2);
    // 0 is "not chosen", which is also what is kept for a number below it.
    p.prefecture = static_cast<std::int16_t>(row.get(3, "prefecture", kNoArea, kMostArea));
    p.country = static_cast<std::int16_t>(row.get(4, "country", kNoArea, kMostArea));
    p.total = static_cast<std::uint64_t>(row.get(5, "total", 0, kNoLimit));
    p.daily = static_cast<std::uint64_t>(row.get(6, "daily", 0, kNoLimit));
    p.daily_day = static_cast<std::int32_t>(row.get(7, "daily_day", 0, INT32_MAX));
    if (!row.problem().empty()) return refuse(row.problem(), error);
    // The limit counts bytes, not characters: 100 characters of 3 bytes each make 300 and are
    // refused.
    if (p.name.size() > kMaxStoredName || !is_valid_utf8(p.name)) {
      return refuse("stored player " + std::to_string(p.id) + " has a name of " + std::to_string(p.name.size()) +
                        " bytes that is not UTF-8 of at most " + std::to_string(kMaxStoredName),
                    error);
    }
    out.players.push_back(std::move(p));
  }
  return rc == SQLITE_DONE || fail(db, error);
}

bool load_areas(sqlite3* db, const char* table, std::vector<AreaTotal>& out, std::string* error) {
  // A table name cannot be a bound parameter, so it is joined into the SQL; pass only fixed names
  // from the code.
  Statement q(db, std::string("SELECT number, points FROM ") + table);
  if (!q.ok()) return fail(db, error);
  int rc = SQLITE_ROW;
  while ((rc = q.step()) == SQLITE_ROW) {
    IntegerColumns row(q, std::string("stored ") + table + " row " + q.text(0));
    // Starts at 1 because 0 stands for no chosen area and has no total of its own.
    const auto number = static_cast<std::int16_t>(row.get(0, "number", 1, kMostArea));
    const auto points = static_cast<std::uint64_t>(row.get(1, "points", 0, kNoLimit));
    if (!row.problem().empty()) return refuse(row.problem(), error);
    out.push_back(AreaTotal{number, points});
  }
  return rc == SQLITE_DONE || fail(db, error);
}

bool load_chat(sqlite3* db, WorldSnapshot& out, std::string* error) {
  Statement q(db, "SELECT seq, name, rank, text, stamp FROM chat ORDER BY seq");
  if (!q.ok()) return fail(db, error);
  int rc = SQLITE_ROW;
  while ((rc = q.step()) == SQLITE_ROW) {
    IntegerColumns row(q, "stored chat line " + q.text(0));
    const auto seq = static_cast<std::uint64_t>(row.get(0, "seq", 1, kNoLimit));
    const auto rank = static_cast<std::uint64_t>(row.get(2, "rank", 0, UINT32_MAX));
    if (!row.problem().empty()) return refuse(row.problem(), error);
    ChatLine line{seq, q.text(1), rank, q.text(3), q.text(4)};
    // Every kept line is sent to players as it stands, so each must fit a message.
    if (!encode_chat(ChatLineView{line.name, line.rank, line.text, line.stamp})) {
      return refuse("stored chat line " + std::to_string(line.seq) + " does not fit one message", error);
    }
    out.chat.push_back(std::move(line));
  }
  return rc == SQLITE_DONE || fail(db, error);
}

}  // namespace

std::unique_ptr<SqliteWorldStore> SqliteWorldStore::open(const std::filesystem::path& file, std::string* error) {
  // Taken before the file is looked for, so two processes starting together cannot both create the
  // world.
  auto lock = FileLock::acquire(file.string() + ".lock", error);
  if (!lock) return nullptr;
  std::error_code exists_error;
  std::string why;
  // If the check for existence itself fails, nothing is created; the open below then decides.
  if (!std::filesystem::exists(file, exists_error) && !exists_error && !create_world_file(file, &why)) {
    if (error) *error = file.string() + ": cannot create a new world: " + why;
    return nullptr;
  }
  // SQLite can hand back a handle even when opening fails, so the store takes it before the result
  // is checked and its destructor closes it.
  sqlite3* db = nullptr;
  // Never created here: only a missing file is a new world, and that was made above.
  const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<SqliteWorldStore> store(new SqliteWorldStore(std::move(lock), db));
  // The tables are looked for first, so a file that is refused is left as it was.
  const std::string version = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
  const bool ready = rc == SQLITE_OK && sqlite3_busy_timeout(db, 5000) == SQLITE_OK &&
                     check_schema_version(db, &why) && check_tables(db, &why) &&
                     exec(db, "PRAGMA journal_mode = WAL", &why) && exec(db, "PRAGMA synchronous = FULL", &why) &&
                     exec(db, version.c_str(), &why);
  if (!ready) {
    if (error) *error = file.string() + ": " + (why.empty() ? std::string(sqlite3_errmsg(db)) : why);
    return nullptr;
  }
  return store;
}

// This body runs before the members are destroyed, so lock_ is still held during the close.
// Statements are local to the functions above and below, so none is left to block it.
SqliteWorldStore::~SqliteWorldStore() { sqlite3_close(db_); }

std::optional<WorldSnapshot> SqliteWorldStore::load(std::string* error) {
  WorldSnapshot out;
  const bool ok = load_counters(db_, out, error) && load_players(db_, out, error) &&
                  load_areas(db_, "prefectures", out.prefectures, error) &&
                  load_areas(db_, "countries", out.countries, error) &&
                  load_chat(db_, out, error);
  if (!ok) return std::nullopt;
  return out;
}

bool SqliteWorldStore::save(WorldChanges changes, std::string* error) {
  // Takes the write lock at once, so a wait for another connection happens here and not halfway
  // through the batch.
  if (!exec(db_, "BEGIN IMMEDIATE", error)) return false;
  // The statements live inside save_in_transaction and are finalized before COMMIT runs.
  if (save_in_transaction(changes, error) && exec(db_, "COMMIT", error)) return true;
  // Also needed after a failed COMMIT, which can leave the transaction open and make the next
  // BEGIN fail. The null keeps the first error from being overwritten.
  exec(db_, "ROLLBACK", nullptr);
  return false;
}

bool SqliteWorldStore::save_in_transaction(const WorldChanges& changes, std::string* error) {
  // The upserts store absolute values, not increments, so a batch saved again after a failure
  // gives the same rows.
  Statement counter(db_, "INSERT INTO counters (name, value) VALUES (?1, ?2) "
                         "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
  // The key is set on insert and left alone on update. A key already held by another id is a
  // conflict this does not absorb, and it fails the whole batch.
  Statement player(db_, "INSERT INTO players (id, key, name, prefecture, country, total, daily, daily_day) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(id) DO UPDATE SET "
                        "name = excluded.name, prefecture = excluded.prefecture, country = excluded.country, "
                        "total = excluded.total, daily = excluded.daily, daily_day = excluded.daily_day");
  Statement prefecture(db_, "INSERT INTO prefectures (number, points) VALUES (?1, ?2) "
                            "ON CONFLICT(number) DO UPDATE SET points = excluded.points");
  Statement country(db_, "INSERT INTO countries (number, points) VALUES (?1, ?2) "
                         "ON CONFLICT(number) DO UPDATE SET points = excluded.points");
  Statement chat(db_, "INSERT OR REPLACE INTO chat (seq, name, rank, text, stamp) VALUES (?1, ?2, ?3, ?4, ?5)");
  Statement forget(db_, "DELETE FROM chat WHERE seq < ?1");
  if (!counter.ok() || !player.ok() || !prefecture.ok() || !country.ok() || !chat.ok() || !forget.ok()) {
    return fail(db_, error);
  }
  bool ok = counter.bind(1, "lap").bind(2, std::int64_t{changes.counters.lap}).run() &&
            counter.bind(1, "population").bind(2, as_db(changes.counters.population)).run();
  for (const auto& p : changes.players) {
    // Once ok is false nothing more is run, so the connection's last error is still that of the
    // first failed write when fail() reads it.
    ok = ok && player.bind(1, as_db(p.id)).bind(2, p.key).bind(3, p.name).bind(4, std::int64_t{p.prefecture})
                   .bind(5, std::int64_t{p.country}).bind(6, as_db(p.total)).bind(7, as_db(p.daily))
                   .bind(8, std::int64_t{p.daily_day}).run();
  }
  for (const auto& a : changes.prefectures) ok = ok && prefecture.bind(1, std::int64_t{a.number}).bind(2, as_db(a.points)).run();
  for (const auto& a : changes.countries) ok = ok && country.bind(1, std::int64_t{a.number}).bind(2, as_db(a.points)).run();
  for (const auto& line : changes.new_chat) {
    ok = ok && chat.bind(1, as_db(line.seq)).bind(2, line.name).bind(3, as_db(line.rank)).bind(4, line.text)
                   .bind(5, line.stamp).run();
  }
  // Runs after the inserts so that it trims this batch's lines too. With 101 as the oldest kept,
  // lines up to 100 go and 101 stays.
  ok = ok && forget.bind(1, as_db(changes.oldest_kept_chat_seq)).run();
  return ok || fail(db_, error);
}

}  // namespace poromina::server
