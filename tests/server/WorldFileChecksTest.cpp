// The world file at start: only a missing file is a new world; a file that
// exists without its tables is refused and left as it was, and stored values
// that no message could carry stop the load with the row named.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "server/SqliteWorldStore.h"
#include "server/WorldRowSum.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

namespace fs = std::filesystem;

void run_sql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  const std::string why = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << why;
}

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WorldFileChecksTest : public ::testing::Test {
 protected:
  fs::path file() const { return dir_.path() / "world.sqlite3"; }
  // A world as the server leaves it, with one player and one chat line.
  void make_world() {
    std::string error;
    auto store = SqliteWorldStore::open(file(), &error);
    ASSERT_TRUE(store) << error;
    WorldChanges c;
    c.counters = WorldCounters{4, 500};
    c.players = {PlayerRecord{1, "key-a", "Alice", 13, 1, 50, 0, 0}};
    c.new_chat = {ChatLine{1, "Alice", 1, "hi", "03/07 09:05"}};
    c.oldest_kept_chat_seq = 1;
    ASSERT_TRUE(store->save(c, &error)) << error;
  }

  test::TempDir dir_;
};

TEST_F(WorldFileChecksTest, AFileWithoutItsTablesIsRefusedNotStartedOver) {
  struct Case {
    const char* name;
    std::string sql;  // run on a saved world; empty: the file is emptied
    std::string missing;
  };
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
      fs::remove(file().string() + "-wal");
      fs::remove(file().string() + "-shm");
    } else {
      run_sql(file(), c.sql);
    }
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
  EXPECT_FALSE(fs::exists(file().string() + ".new"));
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
      {"negative area points", "INSERT INTO prefectures (number, points) VALUES (13, -7)", "stored prefectures row 13 has points -7"},
      {"text in an integer column", "UPDATE players SET total = 'lots'",
       "stored player row 1 has total 'lots', not an integer"},
      {"a real number in an integer column", "UPDATE players SET country = 1.5",
       "stored player row 1 has country '1.5', not an integer"},
      {"a chat rank that is text", "UPDATE chat SET rank = 'first'", "stored chat line 1 has rank 'first'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file());
    make_world();
    run_sql(file(), c.sql);
    std::string error;
    auto store = SqliteWorldStore::open(file(), &error);
    ASSERT_TRUE(store) << error;
    EXPECT_FALSE(store->load(&error));
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  }
  // The longest values that do fit are loaded (with the sum such a row is saved with).
  fs::remove(file());
  make_world();
  const PlayerRecord longest{1, "key-a", std::string(255, 'x'), 13, 1, 50, 0, 0};
  run_sql(file(), "UPDATE players SET name = printf('%.255c', 'x'), sum = " + std::to_string(player_sum(longest)));
  std::string error;
  auto store = SqliteWorldStore::open(file(), &error);
  ASSERT_TRUE(store) << error;
  EXPECT_TRUE(store->load(&error)) << error;
}

}  // namespace
}  // namespace poromina::server
