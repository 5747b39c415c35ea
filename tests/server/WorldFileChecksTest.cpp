// The world file at start: only a missing file is a new world; a file that
// exists without its tables is refused and left as it was; stored values
// that no message could carry, and rows changed outside the server, stop the
// load with the row named; a journal left by a crash is replayed only when
// every committed frame in it checks; a world from before the row sums gets
// them.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "server/WalCheck.h"
#include "server/WorldFileCheck.h"

#include "server/Logger.h"
#include "server/SqliteWorldStore.h"
#include "server/WorldRowSum.h"
#include "tests/server/TestSupport.h"
#include "tests/support/RunSql.h"

namespace poromina::server {
namespace {

namespace fs = std::filesystem;
using poromina::testing::run_sql;

// The whole file, unchanged by any text conversion. A file that cannot be opened gives an empty
// string.
std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a fixture, and so a directory, of its own; file() names a path where nothing
// exists until the test makes it.
class WorldFileChecksTest : public ::testing::Test {
 protected:
  fs::path file() const { return dir_.path() / "world.sqlite3"; }
  // A world as the server leaves it, with one player and one chat line.
  void make_world() {
    std::string error;
    // The store is closed when the function returns, so tests may then rewrite the file's bytes or
    // change its rows with SQL.
    auto store = SqliteWorldStore::open(file(), &error);
    ASSERT_TRUE(store) << error;
    WorldChanges c;
    c.counters = WorldCounters{4, 500};
    // The cases below are written against these values: 'Alicf' is as long as Alice, 51 is one off
    // the total, and the messages name row 1 and prefecture 13. Change them together.
    c.players = {PlayerRecord{1, "key-a", "Alice", 13, 1, 50, 0, 0}};
    c.prefectures = {AreaTotal{13, 50}};
    c.new_chat = {ChatLine{1, "Alice", 1, "hi", "03/07 09:05"}};
    c.oldest_kept_chat_seq = 1;
    ASSERT_TRUE(store->save(c, &error)) << error;
  }

  // A saved world changed by `sql` behind the server's back: its load fails
  // and says `problem`.
  void expect_load_refused(const std::string& sql, const std::string& problem) {
    // Only the world file is removed. That is enough because SQLite deletes the -wal file when the
    // last connection closes cleanly; a journal left without its world would make the next open
    // fail.
    fs::remove(file());
    make_world();
    run_sql(file(), sql);
    std::string error;
    auto store = SqliteWorldStore::open(file(), &error);
    // Opening succeeds, because the tables are all there; it is load() that reads the rows and has
    // to refuse.
    ASSERT_TRUE(store) << error;
    EXPECT_FALSE(store->load(&error));
    EXPECT_NE(error.find(problem), std::string::npos) << error;
  }

  test::TempDir dir_;
};

TEST_F(WorldFileChecksTest, AFileWithoutItsTablesIsRefusedNotStartedOver) {
  struct Case {
    const char* name;
    std::string sql;  // run on a saved world; empty: the file is emptied
    std::string missing;
  };
  // The message lists the missing tables in this fixed order, separated by commas, so `missing`
  // must be written the same way.
  const Case cases[] = {
      {"emptied to 0 bytes", "", "counters, players, prefectures, countries, chat"},
      {"players dropped", "DROP TABLE players", "players"},
      {"every table dropped",
       "DROP TABLE counters; DROP TABLE players; DROP TABLE prefectures; DROP TABLE countries; DROP TABLE chat",
       "counters, players, prefectures, countries, chat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file());
    make_world();
    if (c.sql.empty()) {
      std::ofstream(file(), std::ios::trunc);
      // Nothing of the old world may stay beside the emptied file. Removing a file that is not
      // there is no error.
      fs::remove(file().string() + "-wal");
      fs::remove(file().string() + "-shm");
    } else {
      run_sql(file(), c.sql);
    }
    // Taken after the damage and before the open, so the comparison below shows whether the
    // refused open wrote anything, such as new empty tables.
    const std::string before = bytes_of(file());
    std::string error;
    EXPECT_FALSE(SqliteWorldStore::open(file(), &error));
    EXPECT_NE(error.find("has no " + c.missing + " table"), std::string::npos) << error;
    EXPECT_NE(error.find(file().string()), std::string::npos) << error;
    EXPECT_EQ(bytes_of(file()), before);
  }
}

TEST_F(WorldFileChecksTest, OnlyAMissingFileIsANewWorld) {
  std::string error;
  auto store = SqliteWorldStore::open(file(), &error);
  ASSERT_TRUE(store) << error;
  const auto snapshot = store->load(&error);
  ASSERT_TRUE(snapshot) << error;
  EXPECT_FALSE(snapshot->counters);  // a new world, at lap 1 once the world starts
  // A world that opened has its final name, and nothing called .new may stay beside it.
  EXPECT_FALSE(fs::exists(file().string() + ".new"));
  // Closes the first connection, so the second open meets the file as a later start would.
  store.reset();
  // And it opens again as the world it now is.
  EXPECT_TRUE(SqliteWorldStore::open(file(), &error)) << error;
}

TEST_F(WorldFileChecksTest, StoredValuesThatNoMessageCouldCarryStopTheLoad) {
  struct Case {
    const char* name;
    std::string sql;
    std::string problem;
  };
  // Each change also leaves the row without a fitting sum, yet the value is what the message must
  // name, as that tells more than a mismatch. Cut to 16 bits, area 70000 would load as 4464 and
  // lap 65537 as 1. SQLite's integer columns keep 'lots' as text and 1.5 as a real, so the column
  // type alone does not stop them. Its printf repeats a character as often as the precision says,
  // which makes the long texts.
  const Case cases[] = {
      {"a name of 300 bytes", "UPDATE players SET name = printf('%.300c', 'x')", "stored player 1 has a name of 300"},
      {"a name that is not UTF-8", "UPDATE players SET name = CAST(X'ff41' AS TEXT)", "stored player 1"},
      {"a chat line of 1500 bytes", "UPDATE chat SET text = printf('%.1500c', 'y')", "stored chat line 1"},
      // Values that would load as some other number, and be saved back so.
      {"an area number beyond 16 bits", "INSERT INTO prefectures (number, points) VALUES (70000, 5)",
       "stored prefectures row 70000 has number 70000, outside 1..32767"},
      {"an area number of 0", "INSERT INTO countries (number, points) VALUES (0, 5)", "stored countries row 0 has number 0"},
      {"a negative population", "UPDATE counters SET value = -5 WHERE name = 'population'",
       "stored counter population has value -5, outside 0.."},
      {"a lap beyond 16 bits", "UPDATE counters SET value = 65537 WHERE name = 'lap'",
       "stored counter lap has value 65537"},
      {"a negative total", "UPDATE players SET total = -3", "stored player row 1 has total -3, outside 0.."},
      {"a negative daily count", "UPDATE players SET daily = -1", "stored player row 1 has daily -1"},
      {"a negative prefecture", "UPDATE players SET prefecture = -2", "stored player row 1 has prefecture -2"},
      {"negative area points", "INSERT INTO prefectures (number, points) VALUES (14, -7)", "stored prefectures row 14 has points -7"},
      {"text in an integer column", "UPDATE players SET total = 'lots'",
       "stored player row 1 has total 'lots', not an integer"},
      {"a real number in an integer column", "UPDATE players SET country = 1.5",
       "stored player row 1 has country '1.5', not an integer"},
      {"a chat rank that is text", "UPDATE chat SET rank = 'first'", "stored chat line 1 has rank 'first'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_load_refused(c.sql, c.problem);
    // An ASSERT_ inside the helper leaves only the helper, so the loop has to stop itself.
    if (HasFatalFailure()) return;
  }
  // The longest values that do fit are loaded (with the sum such a row is saved with).
  fs::remove(file());
  make_world();
  // Must agree with the row from make_world() in all but the name: the sum is computed from this
  // record and stored with the new name, and a difference in any summed field would make the load
  // refuse the row as changed.
  const PlayerRecord longest{1, "key-a", std::string(255, 'x'), 13, 1, 50, 0, 0};
  run_sql(file(), "UPDATE players SET name = printf('%.255c', 'x'), sum = " + std::to_string(player_sum(longest)));
  std::string error;
  auto store = SqliteWorldStore::open(file(), &error);
  ASSERT_TRUE(store) << error;
  EXPECT_TRUE(store->load(&error)) << error;
}

TEST_F(WorldFileChecksTest, ARowChangedOutsideTheServerIsRefusedWithTheRowNamed) {
  struct Case {
    const char* name;
    std::string sql;
    std::string problem;
  };
  // These values are all ones a server could have stored, so only the sum gives the change away.
  // The sum covers the id too: moved to 7, the row is refused under its new number. A row whose
  // sum is NULL, or that was added without one, counts as changed and not as one from before the
  // sums.
  const Case cases[] = {
      {"a key", "UPDATE players SET key = 'key-b'", "stored player row 1 does not match its checksum"},
      {"a name of the same length", "UPDATE players SET name = 'Alicf'", "stored player row 1 does not match"},
      {"a total", "UPDATE players SET total = 51", "stored player row 1 does not match"},
      {"a day", "UPDATE players SET daily_day = 20250101", "stored player row 1 does not match"},
      {"a registration number", "UPDATE players SET id = 7", "stored player row 7 does not match"},
      {"a sum taken away", "UPDATE players SET sum = NULL", "stored player row 1 does not match"},
      {"the lap", "UPDATE counters SET value = 5 WHERE name = 'lap'", "stored counter lap does not match"},
      {"a chat text", "UPDATE chat SET text = 'ho'", "stored chat line 1 does not match"},
      {"area points", "UPDATE prefectures SET points = 99", "stored prefectures row 13 does not match"},
      {"a row added", "INSERT INTO countries (number, points) VALUES (2, 5)", "stored countries row 2 does not match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_load_refused(c.sql, c.problem);
    if (HasFatalFailure()) return;
    // The check without a store must come to the same finding as the load, in the same words.
    const WorldFileReport report = check_world_file(file());
    EXPECT_FALSE(report.whole);
    EXPECT_NE(report.problem.find(c.problem), std::string::npos) << report.problem;
  }
}

// The file as a schema 1 server left it: the same tables without sums.
void make_schema_one_world(const fs::path& file) {
  // Spelled out in SQL because the store itself now writes sums. user_version holds the schema
  // number, and both it and the WAL mode stay in the file after the connection closes.
  run_sql(file,
          "CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
          "CREATE TABLE players (id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
          " prefecture INTEGER NOT NULL, country INTEGER NOT NULL, total INTEGER NOT NULL, daily INTEGER NOT NULL,"
          " daily_day INTEGER NOT NULL);"
          "CREATE TABLE prefectures (number INTEGER PRIMARY KEY, points INTEGER NOT NULL);"
          "CREATE TABLE countries (number INTEGER PRIMARY KEY, points INTEGER NOT NULL);"
          "CREATE TABLE chat (seq INTEGER PRIMARY KEY, name TEXT NOT NULL, rank INTEGER NOT NULL,"
          " text TEXT NOT NULL, stamp TEXT NOT NULL);"
          "INSERT INTO counters VALUES ('lap', 2), ('population', 700);"
          "INSERT INTO players VALUES (1, 'key-a', 'Alice', 13, 1, 300, 4, 20250307), (2, 'key-b', 'Bob', 0, 0, 0, 0, 0);"
          "INSERT INTO prefectures VALUES (13, 300); INSERT INTO countries VALUES (1, 300);"
          "INSERT INTO chat VALUES (1, 'Alice', 1, 'hi', '03/07 09:05');"
          "PRAGMA journal_mode = WAL; PRAGMA user_version = 1;");
}

TEST_F(WorldFileChecksTest, AWorldFromBeforeTheRowSumsGetsThemAndStaysWhole) {
  make_schema_one_world(file());
  // Missing sums are no fault in a schema 1 file. The second call still finds version 1, so
  // checking alone does not bring the file up to date.
  EXPECT_TRUE(check_world_file(file()).whole) << check_world_file(file()).problem;
  EXPECT_EQ(check_world_file(file()).schema_version, 1);
  {
    std::string error;
    auto store = SqliteWorldStore::open(file(), &error);
    ASSERT_TRUE(store) << error;
    const auto world = store->load(&error);
    ASSERT_TRUE(world) << error;
    ASSERT_EQ(world->players.size(), 2u);
    // The stored values must come through the update as they were, not only the number of rows.
    EXPECT_EQ(world->players[0].total, 300u);
    EXPECT_EQ(world->counters->lap, 2);
    ASSERT_EQ(world->chat.size(), 1u);
  }
  const WorldFileReport report = check_world_file(file());
  EXPECT_TRUE(report.whole) << report.problem;
  // Opening the world is what raised the version from 1 to 2 and gave the rows their sums.
  EXPECT_EQ(report.schema_version, 2);
  // From now on a change made outside the server shows.
  run_sql(file(), "UPDATE players SET total = 301 WHERE id = 1");
  EXPECT_NE(check_world_file(file()).problem.find("stored player row 1 does not match"), std::string::npos);
}

TEST_F(WorldFileChecksTest, AnOldWorldWithAValueNoMessageCouldCarryIsLeftAsItWas) {
  make_schema_one_world(file());
  // One bad row among good ones: row 1 is valid, so the update has to be given up as a whole.
  run_sql(file(), "UPDATE players SET total = -4 WHERE id = 2");
  const std::string before = bytes_of(file());
  std::string error;
  // Here open() itself fails, unlike with a file that has its sums: the rows are read while the
  // sums are being added. A sum over -4 would vouch for a value that cannot be loaded.
  EXPECT_FALSE(SqliteWorldStore::open(file(), &error));
  EXPECT_NE(error.find("stored player row 2 has total -4"), std::string::npos) << error;
  sqlite3* db = nullptr;
  // The version is read through SQLite and not through the store, since opening a store is what
  // would change it. The read-only flag keeps this look from altering the file.
  ASSERT_EQ(sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &q, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(q, 0), 1);  // not brought up to date
  // The statement has to go first: sqlite3_close refuses to close a connection that still has one.
  sqlite3_finalize(q);
  sqlite3_close(db);
}

TEST_F(WorldFileChecksTest, DamagedPagesAreRefusedAndTheFileKept) {
  make_world();
  // make_world() has closed its store, so the file alone holds the whole world and no journal
  // could repair the damage.
  const std::string whole = bytes_of(file());
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string scrawled = whole;
  // Bytes 4104 to 4295, which lie in the second page when pages have 4096 bytes, SQLite's default.
  // The first page, with the file header, stays intact, so the file still looks like a database
  // and the damage must be found further in.
  for (std::size_t i = 4096 + 8; i < 4096 + 200; ++i) scrawled[i] = '\x77';  // a b-tree page's header and cells
  const Case cases[] = {
      {"cut in half", whole.substr(0, whole.size() / 2)},
      {"a page written over", scrawled},
      {"not a database", std::string(4096, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << c.bytes;
    std::string error;
    EXPECT_FALSE(SqliteWorldStore::open(file(), &error));
    EXPECT_NE(error.find(file().string()), std::string::npos) << error;
    // Refusing must not cost anything: what can still be read from the damaged file has to be
    // there afterwards.
    EXPECT_EQ(bytes_of(file()), c.bytes);
    EXPECT_FALSE(check_world_file(file()).whole);
  }
}

// A world as a crash leaves it: the file and its journal, copied while the
// store has them open.
class CrashImageTest : public WorldFileChecksTest {
 protected:
  fs::path copy_dir() const { return dir_.path() / "copy"; }
  fs::path copy() const { return copy_dir() / "world.sqlite3"; }
  fs::path copy_wal() const { return copy().string() + "-wal"; }
  // Players `first` to `last`, both included, in one save and so one commit. The numbers must not
  // overlap between calls if the count of rows is to grow by each.
  void save_players(SqliteWorldStore& store, int first, int last) {
    WorldChanges c;
    c.counters = WorldCounters{1, 1000};
    for (int n = first; n <= last; ++n) {
      c.players.push_back(PlayerRecord{static_cast<std::uint64_t>(n), "key-" + std::to_string(n), "P" + std::to_string(n),
                                       13, 1, static_cast<std::uint64_t>(n), 0, 0});
    }
    std::string error;
    ASSERT_TRUE(store.save(c, &error)) << error;
  }
  void take_image() {
    // To be called while the store is open, as a clean close would move the journal into the file
    // and delete it. The -shm file is left out, because SQLite rebuilds it from the journal.
    fs::create_directories(copy_dir());
    fs::copy_file(file(), copy(), fs::copy_options::overwrite_existing);
    fs::copy_file(file().string() + "-wal", copy_wal(), fs::copy_options::overwrite_existing);
  }
  std::size_t players_in_copy() {
    std::string error;
    // Opening the copy is what replays its journal. After a failure the count is 0, and `store` is
    // tested because EXPECT_ does not leave the function.
    auto store = SqliteWorldStore::open(copy(), &error);
    EXPECT_TRUE(store) << error;
    const auto world = store ? store->load(&error) : std::nullopt;
    return world ? world->players.size() : 0;
  }
};

TEST_F(CrashImageTest, AJournalRestartedAfterACheckpointStillReads) {
  std::string error;
  auto store = SqliteWorldStore::open(file(), &error);
  ASSERT_TRUE(store) << error;
  // The first run has to be much longer than the last save. 400 players go in before the
  // checkpoint and 10 after it, so old frames remain behind the new ones.
  save_players(*store, 1, 200);
  save_players(*store, 201, 400);
  // Everything goes into the file; the next save starts the journal over,
  // leaving the earlier run's frames after its own.
  run_sql(file(), "PRAGMA wal_checkpoint(RESTART)");
  // SQLite gives the restarted journal new salts. The frames left behind carry the old ones, which
  // marks them as the end of the journal and not as damage.
  save_players(*store, 401, 410);
  take_image();
  WalSummary summary;
  std::string problem;
  EXPECT_TRUE(check_wal(copy_wal(), summary, &problem)) << problem;
  // Only the save after the restart counts as committed here. The other 400 players are already in
  // the file, and 400 + 10 gives the 410 expected next.
  EXPECT_EQ(summary.committed_saves, 1u);
  EXPECT_EQ(players_in_copy(), 410u);
}

TEST_F(CrashImageTest, HalfASaltMatchingIsAChangedFrameNotAnEarlierRun) {
  std::string error;
  auto store = SqliteWorldStore::open(file(), &error);
  ASSERT_TRUE(store) << error;
  save_players(*store, 1, 100);
  save_players(*store, 101, 200);
  take_image();
  // A journal has a 32-byte header, then frames whose own header holds the page number, the size
  // after commit, and the two salts at offsets 8 and 12. The byte changed is 32 + 12 + 3 = 47, the
  // last one of the second salt.
  std::string wal = bytes_of(copy_wal());
  // The first frame's second salt word, one byte changed.
  wal[32 + 12 + 3] = static_cast<char>(wal[32 + 12 + 3] ^ 1);
  std::ofstream(copy_wal(), std::ios::binary | std::ios::trunc) << wal;
  WalSummary summary;
  std::string problem;
  // Frames of an earlier run differ in the first salt too, and here that one still matches. Taken
  // for the end of the journal, frame 1 would drop both saves without a word.
  EXPECT_FALSE(check_wal(copy_wal(), summary, &problem));
  EXPECT_NE(problem.find("frame 1 of"), std::string::npos) << problem;
  EXPECT_FALSE(SqliteWorldStore::open(copy(), &error));
  EXPECT_NE(error.find("move world.sqlite3-wal away"), std::string::npos) << error;
  // The refused open leaves the journal as it was, so moving it away, as the message says, stays
  // the operator's choice.
  EXPECT_EQ(bytes_of(copy_wal()), wal);
}

TEST_F(WorldFileChecksTest, AMissingWorldWithItsJournalLeftIsNotStartedOver) {
  // Filler, not a real journal: that it lies there without its world is enough to refuse.
  std::ofstream(file().string() + "-wal", std::ios::binary) << std::string(4200, 'j');
  std::string error;
  EXPECT_FALSE(SqliteWorldStore::open(file(), &error));
  EXPECT_NE(error.find("the world file is missing but its journal"), std::string::npos) << error;
  // A new file created in passing would hide from the next start that the world is missing.
  EXPECT_FALSE(fs::exists(file()));
}

// The page of the players' key index, as a byte offset in the file.
std::size_t key_index_page(const fs::path& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  // SQLite makes this index itself for the UNIQUE key column and gives it this name.
  sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_players_1'", -1, &q, nullptr);
  const int root = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : 0;
  sqlite3_finalize(q);
  sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &q, nullptr);
  const int page_size = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : 0;
  sqlite3_finalize(q);
  sqlite3_close(db);
  EXPECT_GT(root, 1);
  // Pages are numbered from 1, so root page 5 with 4096-byte pages would start at 4 * 4096 =
  // 16384. If the index was not found, root is 0 and the offset wraps to a huge one; the caller's
  // search then finds nothing and its ASSERT_ ends the test.
  return static_cast<std::size_t>(root - 1) * static_cast<std::size_t>(page_size);
}

TEST_F(WorldFileChecksTest, DamageInIndexEntriesAloneIsMendedFromTheCheckedRows) {
  make_world();
  const std::size_t page = key_index_page(file());
  std::string bytes = bytes_of(file());
  // The search starts at the index page because the row itself, in the table, holds the same text.
  // Changing that one would damage the row, which cannot be mended.
  const std::size_t at = bytes.find("key-a", page);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 4] = 'z';  // the index now says key-z for row 1
  std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
  // The check only reports: the file is not whole, and the problem says that the server will
  // rebuild the index.
  const WorldFileReport before = check_world_file(file());
  EXPECT_FALSE(before.whole);
  EXPECT_NE(before.problem.find("the server rebuilds the index"), std::string::npos) << before.problem;

  std::vector<std::string> lines;
  Logger log([&](std::string_view line) { lines.emplace_back(line); });
  std::string error;
  auto store = SqliteWorldStore::open(file(), &error, &log);
  ASSERT_TRUE(store) << error;
  // One line for the whole repair, which names both the damage found and what was done about it.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("missing from index sqlite_autoindex_players_1"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("the index is rebuilt from the rows"), std::string::npos) << lines[0];
  const auto world = store->load(&error);
  ASSERT_TRUE(world) << error;
  ASSERT_EQ(world->players.size(), 1u);
  EXPECT_EQ(world->players[0].key, "key-a");
  // The key's index entry is right again: a second row with it is refused.
  WorldChanges c;
  c.counters = WorldCounters{4, 500};
  c.players = {PlayerRecord{2, "key-a", "Mallory", 0, 0, 0, 0, 0}};
  ASSERT_TRUE(store->save(c, &error)) << error;
  // The save as a whole still succeeds; the row that breaks the unique key is left out and
  // counted.
  EXPECT_EQ(store->unsaved_rows(), 1u);
  store.reset();
  EXPECT_TRUE(check_world_file(file()).whole) << check_world_file(file()).problem;
  // The file as found is kept beside it.
  bool kept = false;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    // Only the start of the name is compared, since what follows it is not fixed; rfind from
    // position 0 matches nowhere but at the beginning.
    kept = kept || entry.path().filename().string().rfind("world.sqlite3.damaged-", 0) == 0;
  }
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace poromina::server
