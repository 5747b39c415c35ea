#include "server/SqliteWorldStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "server/Logger.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

// A batch with the awkward values in it: a name full of SQL, a name in UTF-8 beyond ASCII, and a
// player without any area. The oldest kept chat number is 1, so both lines stay.
WorldChanges some_changes() {
  WorldChanges c;
  c.counters = WorldCounters{3, 12345};
  c.players = {PlayerRecord{1, "key-a", "Alice'); DROP TABLE players;--", 13, 1, 500, 20, 20250307},
               PlayerRecord{2, "key-b", "\xE3\x81\x82", kNoArea, kNoArea, 0, 0, 0}};
  c.prefectures = {AreaTotal{13, 500}};
  c.countries = {AreaTotal{1, 500}};
  c.new_chat = {ChatLine{1, "Alice", 1, "hi", "03/07 09:05"}, ChatLine{2, "Bob", 2, "yo", "03/07 09:06"}};
  c.oldest_kept_chat_seq = 1;
  return c;
}

class SqliteWorldStoreTest : public ::testing::Test {
 protected:
  // Each call opens the same file in this test's own folder. The caller owns the store, and the
  // file is free again once that pointer goes.
  std::unique_ptr<SqliteWorldStore> open() {
    std::string error;
    auto store = SqliteWorldStore::open(dir_.path() / "world.sqlite3", &error);
    EXPECT_TRUE(store) << error;
    return store;
  }

  test::TempDir dir_;
};

TEST_F(SqliteWorldStoreTest, NewStoreIsEmpty) {
  const auto snapshot = open()->load(nullptr);
  ASSERT_TRUE(snapshot);
  // Missing counters are how a new store differs from one that was saved with some lap and
  // population.
  EXPECT_FALSE(snapshot->counters);
  EXPECT_TRUE(snapshot->players.empty());
}

TEST_F(SqliteWorldStoreTest, SavedStateComesBackAfterReopening) {
  // The store is a temporary that closes at the end of this statement. The next line therefore
  // reads from the file through a new store, and would be refused if the first were still open.
  ASSERT_TRUE(open()->save(some_changes(), nullptr));
  const auto snapshot = open()->load(nullptr);
  ASSERT_TRUE(snapshot);
  ASSERT_TRUE(snapshot->counters);
  EXPECT_EQ(snapshot->counters->lap, 3);
  EXPECT_EQ(snapshot->counters->population, 12345u);
  ASSERT_EQ(snapshot->players.size(), 2u);
  const PlayerRecord& a = snapshot->players[0];
  EXPECT_EQ(a.key, "key-a");
  EXPECT_EQ(a.name, "Alice'); DROP TABLE players;--");  // stored as text, not run
  EXPECT_EQ(a.prefecture, 13);
  EXPECT_EQ(a.total, 500u);
  EXPECT_EQ(a.daily, 20u);
  EXPECT_EQ(a.daily_day, 20250307);
  EXPECT_EQ(snapshot->players[1].name, "\xE3\x81\x82");
  EXPECT_EQ(snapshot->players[1].prefecture, kNoArea);
  ASSERT_EQ(snapshot->prefectures.size(), 1u);
  EXPECT_EQ(snapshot->prefectures[0].points, 500u);
  ASSERT_EQ(snapshot->chat.size(), 2u);
  EXPECT_EQ(snapshot->chat[1].text, "yo");
  EXPECT_EQ(snapshot->chat[1].stamp, "03/07 09:06");
}

TEST_F(SqliteWorldStoreTest, LaterSavesUpdateAndForgetOldChat) {
  const auto store = open();
  ASSERT_TRUE(store->save(some_changes(), nullptr));
  ASSERT_TRUE(store->save(some_changes(), nullptr));  // the same batch again is harmless
  WorldChanges next;
  next.counters = WorldCounters{4, 99};
  // This batch names one player of the two. A save updates the players it lists and leaves the
  // others, so two are still loaded below.
  next.players = {PlayerRecord{1, "key-a", "Alice", 13, 1, 600, 30, 20250308}};
  next.new_chat = {ChatLine{3, "Alice", 1, "new", "03/08 10:00"}};
  // Lines numbered below 2 are dropped with this save: of 1, 2 and 3 the last two remain.
  next.oldest_kept_chat_seq = 2;
  ASSERT_TRUE(store->save(next, nullptr));
  const auto snapshot = store->load(nullptr);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->counters->lap, 4);
  ASSERT_EQ(snapshot->players.size(), 2u);
  EXPECT_EQ(snapshot->players[0].name, "Alice");
  EXPECT_EQ(snapshot->players[0].total, 600u);
  ASSERT_EQ(snapshot->chat.size(), 2u);
  EXPECT_EQ(snapshot->chat[0].seq, 2u);
  EXPECT_EQ(snapshot->chat[1].text, "new");
}

TEST_F(SqliteWorldStoreTest, OneStorePerFileAtATime) {
  auto first = open();
  ASSERT_TRUE(first);
  std::string error;
  EXPECT_FALSE(SqliteWorldStore::open(dir_.path() / "world.sqlite3", &error));
  EXPECT_NE(error.find("in use by another server"), std::string::npos) << error;
  // Closing the first store frees the file, so the refusal above came from its being in use and
  // not from the file itself.
  first.reset();
  EXPECT_TRUE(open());
}

TEST_F(SqliteWorldStoreTest, UnusableFilesAreReported) {
  std::string error;
  // The parent folder does not exist. Opening does not create it, and the error names the path.
  EXPECT_FALSE(SqliteWorldStore::open(dir_.path() / "missing" / "world.sqlite3", &error));
  EXPECT_NE(error.find("missing"), std::string::npos);

  // A store from a newer server is not touched.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_.path() / "newer.sqlite3").c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
  // Closed before the store tries the file, so that the version is the one thing left to refuse it
  // for.
  sqlite3_close(db);
  EXPECT_FALSE(SqliteWorldStore::open(dir_.path() / "newer.sqlite3", &error));
  EXPECT_NE(error.find("schema version 99"), std::string::npos) << error;
}

TEST_F(SqliteWorldStoreTest, ARowTheFileRefusesCostsThatRowOnlyAndIsLoggedOnce) {
  std::vector<std::string> lines;
  Logger log([&](std::string_view line) { lines.emplace_back(line); });
  std::string error;
  auto store = SqliteWorldStore::open(dir_.path() / "world.sqlite3", &error, &log);
  ASSERT_TRUE(store) << error;
  ASSERT_TRUE(store->save(some_changes(), &error)) << error;
  // Player 3 comes with a key the file holds for player 1 already.
  WorldChanges next;
  next.counters = WorldCounters{3, 12000};
  next.players = {PlayerRecord{3, "key-a", "Carol", 13, 1, 40, 40, 20250307},
                  PlayerRecord{2, "key-b", "\xE3\x81\x82", 13, 1, 70, 70, 20250307}};
  next.prefectures = {AreaTotal{13, 610}};
  next.oldest_kept_chat_seq = 1;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(store->save(next, &error)) << error;
    next.players[0].total += 1;
  }
  EXPECT_EQ(store->unsaved_rows(), 1u);
  const auto snapshot = store->load(&error);
  ASSERT_TRUE(snapshot) << error;
  ASSERT_EQ(snapshot->players.size(), 2u);
  EXPECT_EQ(snapshot->players[1].total, 70u);  // the rest of the batch is saved
  EXPECT_EQ(snapshot->prefectures[0].points, 610u);
  EXPECT_EQ(snapshot->counters->population, 12000u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("player 3 \"Carol\" cannot be saved: UNIQUE constraint failed: players.key"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("total 40"), std::string::npos) << lines[0];
  ASSERT_EQ(store->describe_unsaved_rows().size(), 1u);
  EXPECT_NE(store->describe_unsaved_rows()[0].find("total 42"), std::string::npos);
  // Once the row can be written it is saved again, and said so.
  next.players[0].key = "key-c";
  ASSERT_TRUE(store->save(next, &error)) << error;
  EXPECT_EQ(store->unsaved_rows(), 0u);
  EXPECT_EQ(store->load(&error)->players.size(), 3u);
  EXPECT_NE(lines.back().find("player 3 \"Carol\" is saved again"), std::string::npos);
}

}  // namespace
}  // namespace poromina::server
