/*
 * Keeps the world in one SQLite file. Opening takes the lock file, makes the world if it is
 * missing, checks the journal before SQLite can touch it, then checks, mends or upgrades the file;
 * a store is returned only when all of that succeeded. After that, load() reads every row against
 * its sum and save() writes each batch in one transaction. A row that SQLite refuses for its own
 * values does not stop its batch: it is noted in `unsaved_` until a later save of it succeeds.
 */
#include "server/SqliteWorldStore.h"

#include <sqlite3.h>

#include <cassert>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <system_error>

#include "server/SqliteStatement.h"
#include "server/SqliteWorldFile.h"
#include "server/WalCheck.h"
#include "server/WorldRowSum.h"

namespace poromina::server {
namespace {

// SQLite integers are signed. Values up to INT64_MAX keep their value, and that is also the upper
// limit read_world accepts.
std::int64_t as_db(std::uint64_t v) { return static_cast<std::int64_t>(v); }

// SQLite appends the suffix to the whole name, extension included: world.db has world.db-wal.
std::filesystem::path wal_of(const std::filesystem::path& file) { return file.string() + "-wal"; }

bool has_bytes(const std::filesystem::path& file) {
  std::error_code ec;
  // file_size returns a huge number when it fails, so `!ec` has to be tested last. A missing or
  // empty file counts as having no bytes.
  return std::filesystem::exists(file, ec) && std::filesystem::file_size(file, ec) > 0 && !ec;
}

// A new world is made whole under another name and then moved in place, so
// the world file never exists without its tables.
bool create_world_file(const std::filesystem::path& file, std::string* error) {
  const std::filesystem::path partial = file.string() + ".new";
  std::error_code ignored;
  // A leftover from a start that broke off would otherwise be opened and built upon.
  std::filesystem::remove(partial, ignored);
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(partial.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  // Tables and version are committed together, so no file can have the tables and still say
  // version 0.
  const std::string schema = std::string("BEGIN;") + world_schema_sql() + "PRAGMA user_version = " +
                             std::to_string(kWorldSchemaVersion) + ";COMMIT;";
  // The journal mode cannot be switched to WAL inside a transaction, so it is set before the BEGIN
  // in `schema`. The file remembers it.
  ok = ok && sqlite_exec(db, "PRAGMA journal_mode = WAL", error) && sqlite_exec(db, schema.c_str(), error);
  if (!ok && error && error->empty()) *error = sqlite3_errmsg(db);
  // Closing the last connection moves the journal's contents into the main file. It must come
  // before the rename, which moves the main file alone.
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

// A missing file with its journal still there is a world whose main file
// was lost: the journal alone would be replayed onto an empty one.
bool may_create(const std::filesystem::path& file, std::string* error) {
  // An empty journal holds no saves, so it does not stand in the way of a new world.
  if (!has_bytes(wal_of(file))) return true;
  if (error) {
    *error = "the world file is missing but its journal " + wal_of(file).filename().string() +
             " is there; restore the world file from a backup, or move the journal away to start a new world";
  }
  return false;
}

bool check_journal(const std::filesystem::path& file, std::string* error) {
  WalSummary summary;
  std::string problem;
  if (check_wal(wal_of(file), summary, &problem)) return true;
  if (error) {
    *error = problem + ". The world was not started, so nothing was lost yet: restore the newest backup, or, "
                       "to start without those saves, move " + wal_of(file).filename().string() + " away";
  }
  return false;
}

// A schema 1 world is read whole, with every value checked, before its rows get their sums.
bool bring_schema_up_to_date(sqlite3* db, std::int64_t version, std::string* error) {
  // Versions 0 and 1 go on from here. They are read without sums, since the column does not exist
  // yet. The read has to accept every value first: a damaged value given a sum now would match it
  // at every later start.
  if (version >= kFirstSummedSchema) return true;
  const auto world = read_world(db, false, error);
  return world && add_row_sums(db, *world, error);
}

std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r fills the caller's own struct, where gmtime would use a buffer shared between
  // threads. The result is eight digits, a hyphen and six digits, so names that end in it sort by
  // time.
  gmtime_r(&now, &utc);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
  return text;
}

// Damage in index entries alone loses nothing: every row is read (and its
// sum checked) without the index, and REINDEX rebuilds the index from them.
// The file as found is kept beside the world first.
bool mend_index_entries(sqlite3* db, const std::filesystem::path& file, std::int64_t version, Logger* log,
                        std::string* error) {
  const auto problems = integrity_problems(db, error);
  if (!problems) return false;
  if (problems->empty()) return true;
  const std::string found = describe_integrity_problems(*problems);
  std::string why;
  // Schema 2 is required because only its sums can show that the rows themselves are whole. `why`
  // stays empty when the kind of damage or the version rules mending out; otherwise it names the
  // missing table or the refused row, which is added to the message.
  const bool mendable = only_index_entries(*problems) && version >= kFirstSummedSchema &&
                        check_world_tables(db, &why) && read_world(db, true, &why);
  if (!mendable) {
    if (error) *error = why.empty() ? found : found + "; and " + why;
    return false;
  }
  const std::filesystem::path kept = file.string() + ".damaged-" + utc_stamp();
  // The copy comes first because REINDEX writes to the world file and would erase the state being
  // kept; if the copy fails, REINDEX does not run. The integrity check is then repeated, since a
  // REINDEX that reports success does not prove the rest of the file whole.
  if (!copy_database(db, kept, &why) || !sqlite_exec(db, "REINDEX", &why) || !check_world_integrity(db, &why)) {
    if (error) *error = found + "; rebuilding the index failed: " + why;
    return false;
  }
  if (log) {
    log->error("store: " + found + "; only index entries were damaged, and the index is rebuilt from the rows "
               "(each row matched its checksum); the file as found is kept as " + kept.string());
  }
  return true;
}

// Tells a row SQLite will not take from a failure of the whole batch, such as a full disk. The low
// byte of an extended code is its primary code: 2067, a UNIQUE violation, & 0xff is 19,
// SQLITE_CONSTRAINT. sqlite3_get_autocommit gives 0 while the BEGIN is still in force.
bool is_row_failure(sqlite3* db, int rc) {
  const int primary = rc & 0xff;
  const bool row_code = primary == SQLITE_CONSTRAINT || primary == SQLITE_TOOBIG || primary == SQLITE_MISMATCH ||
                        primary == SQLITE_RANGE;
  // A failure that ended the transaction took the whole batch with it.
  return row_code && sqlite3_get_autocommit(db) == 0;
}

// This text is both what the log shows and the row's key in `unsaved_`.
std::string player_row(const PlayerRecord& p) { return "player " + std::to_string(p.id) + " \"" + p.name + "\""; }

std::string player_kept(const PlayerRecord& p) {
  return "total " + std::to_string(p.total) + ", " + std::to_string(p.daily) + " on day " + std::to_string(p.daily_day) +
         ", prefecture " + std::to_string(p.prefecture) + ", country " + std::to_string(p.country);
}

}  // namespace

std::unique_ptr<SqliteWorldStore> SqliteWorldStore::open(const std::filesystem::path& file, std::string* error,
                                                         Logger* log) {
  // Taken before anything else, because creating, mending and upgrading all write. The lock is
  // handed to the store below; on an earlier return it goes with this function.
  auto lock = FileLock::acquire(file.string() + ".lock", error);
  if (!lock) return nullptr;
  std::error_code exists_error;
  std::string why;
  // When the file cannot even be looked up it does not count as missing, so an unreadable folder
  // does not lead to a new world.
  const bool missing = !std::filesystem::exists(file, exists_error) && !exists_error;
  // may_create has to run first: a new file put beside an old journal would have that journal
  // replayed onto it.
  if (missing && !(may_create(file, &why) && create_world_file(file, &why))) {
    if (error) *error = file.string() + ": cannot create a new world: " + why;
    return nullptr;
  }
  // Before SQLite opens the file: its first read replays the journal and
  // drops whatever does not check.
  if (!check_journal(file, &why)) {
    if (error) *error = file.string() + ": " + why;
    return nullptr;
  }
  sqlite3* db = nullptr;
  // Never created here: only a missing file is a new world, and that was made above.
  const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // The store takes the handle even when the open failed, so its destructor closes it on every
  // return below.
  std::unique_ptr<SqliteWorldStore> store(new SqliteWorldStore(std::move(lock), db, log));
  // Everything is looked at first, so a file that is refused is left as it was.
  std::int64_t version = -1;
  // The order matters. The version comes first, since mending depends on it, and the upgrade last,
  // so that rows are changed only in a file that passed everything else. The timeout makes a
  // statement wait up to 5000 ms for another connection's lock. synchronous = FULL syncs the
  // journal at each commit, so a finished save survives a power cut; it belongs to the connection,
  // not the file, and is set at every open.
  const bool ready = rc == SQLITE_OK && sqlite3_busy_timeout(db, 5000) == SQLITE_OK &&
                     (version = world_schema_version(db)) >= 0 && check_world_schema_version(version, &why) &&
                     mend_index_entries(db, file, version, log, &why) && check_world_tables(db, &why) &&
                     sqlite_exec(db, "PRAGMA journal_mode = WAL", &why) &&
                     sqlite_exec(db, "PRAGMA synchronous = FULL", &why) &&
                     bring_schema_up_to_date(db, version, &why);
  if (!ready) {
    // A failed open or an unreadable version leaves no text in `why`, so the connection is asked
    // for it.
    if (why.empty()) why = sqlite3_errmsg(db);
    // What the operator can do next, unless the reason says it already.
    if (why.find("restore") == std::string::npos && why.find("schema version") == std::string::npos) {
      why += "; the world was not started and the file is left as it was: \"Restoring the world\" in the "
             "server's README says how to restore a backup";
    }
    if (error) *error = file.string() + ": " + why;
    return nullptr;
  }
  return store;
}

SqliteWorldStore::~SqliteWorldStore() { sqlite3_close(db_); }

// Sums can be demanded here because open() has already brought an older file up to the summed
// schema.
std::optional<WorldSnapshot> SqliteWorldStore::load(std::string* error) { return read_world(db_, true, error); }

// False means nothing of this batch is in the file. True means it was committed, though some of
// its rows may have been set aside in `unsaved_`.
bool SqliteWorldStore::save(WorldChanges changes, std::string* error) {
  // IMMEDIATE takes the write lock at once, so a busy file is met here and not halfway through the
  // rows.
  if (!sqlite_exec(db_, "BEGIN IMMEDIATE", error)) return false;
  if (save_in_transaction(changes, error) && sqlite_exec(db_, "COMMIT", error)) return true;
  // SQLite may have ended the transaction itself, and then this ROLLBACK fails without effect. Its
  // message is dropped so that `error` keeps the first reason.
  sqlite_exec(db_, "ROLLBACK", nullptr);
  return false;
}

// Returns whether the batch can go on, not whether the row was saved. For a row failure SQLite
// undoes that one statement and leaves the transaction open, so the rows written before it still
// count.
bool SqliteWorldStore::row_done(int rc, const std::string& row, const std::string& kept, const std::string& why) {
  if (rc == SQLITE_DONE) {
    note_saved(row);
    return true;
  }
  if (!is_row_failure(db_, rc)) return false;
  // insert_or_assign reports true for a new key. A row that fails again gets its newest values in
  // `unsaved_` but no second log line.
  const bool first_time = unsaved_.insert_or_assign(row, kept).second;
  if (first_time) {
    unsaved_count_ = unsaved_.size();
    if (log_) {
      log_->error("store: " + row + " cannot be saved: " + why + "; the file keeps its earlier row, this run keeps " +
                  kept + " in memory only; every other row is saved (logged once)");
    }
  }
  return true;
}

void SqliteWorldStore::note_saved(const std::string& row) {
  // With nothing set aside this ends at once, and a row that was not in `unsaved_` is not logged.
  if (unsaved_.empty() || unsaved_.erase(row) == 0) return;
  unsaved_count_ = unsaved_.size();
  if (log_) log_->log("store: " + row + " is saved again");
}

std::vector<std::string> SqliteWorldStore::describe_unsaved_rows() const {
  std::vector<std::string> out;
  for (const auto& [row, kept] : unsaved_) out.push_back(row + ": " + kept);
  return out;
}

bool SqliteWorldStore::save_in_transaction(const WorldChanges& changes, std::string* error) {
  Statement counter(db_, "INSERT INTO counters (name, value, sum) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT(name) DO UPDATE SET value = excluded.value, sum = excluded.sum");
  // ON CONFLICT(id) covers the id alone. A `key` that another id already holds is still a
  // constraint error, which row_done sets aside; INSERT OR REPLACE would delete the other player's
  // row instead.
  Statement player(db_, "INSERT INTO players (id, key, name, prefecture, country, total, daily, daily_day, sum) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(id) DO UPDATE SET "
                        "key = excluded.key, name = excluded.name, prefecture = excluded.prefecture, "
                        "country = excluded.country, total = excluded.total, daily = excluded.daily, "
                        "daily_day = excluded.daily_day, sum = excluded.sum");
  Statement prefecture(db_, "INSERT INTO prefectures (number, points, sum) VALUES (?1, ?2, ?3) "
                            "ON CONFLICT(number) DO UPDATE SET points = excluded.points, sum = excluded.sum");
  Statement country(db_, "INSERT INTO countries (number, points, sum) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT(number) DO UPDATE SET points = excluded.points, sum = excluded.sum");
  Statement chat(db_, "INSERT OR REPLACE INTO chat (seq, name, rank, text, stamp, sum) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  Statement forget(db_, "DELETE FROM chat WHERE seq < ?1");
  // Every statement is prepared before the first write, then reused for row after row, since
  // run_code() resets it and clears its values.
  if (!counter.ok() || !player.ok() || !prefecture.ok() || !country.ok() || !chat.ok() || !forget.ok()) {
    return sqlite_fail(db_, error);
  }
  const auto lap = std::int64_t{changes.counters.lap};
  const auto population = as_db(changes.counters.population);
  // The counters do not go through row_done, so a failure here fails the batch. load_counters
  // accepts them only when both rows are present.
  bool ok = counter.bind(1, "lap").bind(2, lap).bind(3, counter_sum("lap", lap)).run() &&
            counter.bind(1, "population").bind(2, population).bind(3, counter_sum("population", population)).run();
  for (const auto& p : changes.players) {
    if (!ok) break;
    // The sum is made from the same record as the bound values and written with them, so
    // load_players gets the same sum when it rebuilds the record.
    const int rc = player.bind(1, as_db(p.id)).bind(2, p.key).bind(3, p.name).bind(4, std::int64_t{p.prefecture})
                       .bind(5, std::int64_t{p.country}).bind(6, as_db(p.total)).bind(7, as_db(p.daily))
                       .bind(8, std::int64_t{p.daily_day}).bind(9, player_sum(p)).run_code();
    ok = row_done(rc, player_row(p), player_kept(p), player.last_error());
  }
  // Serves both area tables. The name goes into the sum as well as the label, so prefecture 13 is
  // reported as "prefectures row 13" and has to be summed as "prefectures".
  const auto save_area = [&](Statement& q, const char* table, const AreaTotal& a) {
    const auto points = as_db(a.points);
    const int rc = q.bind(1, std::int64_t{a.number}).bind(2, points).bind(3, area_sum(table, a.number, points)).run_code();
    return row_done(rc, std::string(table) + " row " + std::to_string(a.number), "points " + std::to_string(a.points),
                    q.last_error());
  };
  for (const auto& a : changes.prefectures) ok = ok && save_area(prefecture, "prefectures", a);
  for (const auto& a : changes.countries) ok = ok && save_area(country, "countries", a);
  for (const auto& line : changes.new_chat) {
    if (!ok) break;
    const int rc = chat.bind(1, as_db(line.seq)).bind(2, line.name).bind(3, as_db(line.rank)).bind(4, line.text)
                       .bind(5, line.stamp).bind(6, chat_sum(line)).run_code();
    ok = row_done(rc, "chat line " + std::to_string(line.seq), "its text", chat.last_error());
  }
  ok = ok && forget.bind(1, as_db(changes.oldest_kept_chat_seq)).run();
  return ok || sqlite_fail(db_, error);
}

bool SqliteWorldStore::backup_to(const std::filesystem::path& file, std::string* error) {
  // The copy goes through SQLite because in WAL mode the newest saves may still be in the journal,
  // where a plain copy of the world file would miss them.
  return copy_database(db_, file, error);
}

}  // namespace poromina::server
