/*
 * Checks that moving world saves onto a writer thread neither loses nor reorders them. Two tests
 * exercise merge_later_changes alone, first in memory and then by comparing two SQLite files. The
 * rest put a WorldStoreThread in front of a GatedStore, whose gate and failure count decide when a
 * write hangs or fails, and then read what arrived through saved(). Writes happen on another
 * thread, so a test waits for an attempt or a flush before it relies on what the writer has done.
 */
#include "server/WorldStoreThread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "server/SqliteWorldStore.h"
#include "server/WorldStoreBatch.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;

// The key follows from the id, so two records made with the same id stand for the same player in
// different batches.
PlayerRecord player(std::uint64_t id, std::uint64_t total, const std::string& name = "p") {
  PlayerRecord r;
  r.id = id;
  r.key = "key-" + std::to_string(id);
  r.name = name;
  r.total = total;
  return r;
}

ChatLine chat(std::uint64_t seq) { return ChatLine{seq, "n", 1, "line " + std::to_string(seq), "01/01 00:00"}; }

// Prefecture 13 gets the population as its points, so its single row also shows which batch won a
// merge.
WorldChanges batch(std::uint64_t population, std::vector<PlayerRecord> players, std::vector<ChatLine> lines = {},
                   std::uint64_t oldest_chat = 1) {
  WorldChanges c;
  c.counters = WorldCounters{1, population};
  c.players = std::move(players);
  c.prefectures = {AreaTotal{13, population}};
  c.new_chat = std::move(lines);
  c.oldest_kept_chat_seq = oldest_chat;
  return c;
}

// A store that can be held shut and made to fail, and keeps every batch it
// was given.
class GatedStore final : public WorldStore {
 public:
  std::optional<WorldSnapshot> load(std::string*) override { return WorldSnapshot{}; }
  // The attempt is counted before the gate, so wait_for_attempts can return while this write still
  // hangs. Waiting releases the mutex, which lets the test open the gate or set failures
  // meanwhile. A failed batch is not recorded and goes away with the parameter, so a retry needs a
  // copy kept by the caller.
  bool save(WorldChanges changes, std::string* error) override {
    std::unique_lock lock(mutex_);
    ++attempts_;
    // The gate and the attempt count share one condition variable, so notify_all is needed: waking
    // a single waiter could pick the one whose condition has not changed.
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    if (failures_left_ > 0) {
      --failures_left_;
      if (error) *error = "disk on fire";
      return false;
    }
    saved_.push_back(std::move(changes));
    changed_.notify_all();
    return true;
  }
  void set_open(bool open) {
    const std::lock_guard lock(mutex_);
    open_ = open;
    changed_.notify_all();
  }
  // Replaces the number of failures still due instead of adding to it, so 0 makes the store work
  // again at once.
  void fail_next(int n) {
    const std::lock_guard lock(mutex_);
    failures_left_ = n;
  }
  void wait_for_attempts(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return attempts_ >= n; });
  }
  // Returns a copy made under the lock, as the writer thread may append while the test is looking.
  std::vector<WorldChanges> saved() {
    const std::lock_guard lock(mutex_);
    return saved_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int failures_left_ = 0;
  int attempts_ = 0;
  std::vector<WorldChanges> saved_;
};

// Keeps the order of the batch, so comparing the result checks where each player stands as well as
// the total.
std::vector<std::uint64_t> totals(const WorldChanges& c) {
  std::vector<std::uint64_t> out;
  for (const auto& p : c.players) out.push_back(p.total);
  return out;
}

TEST(WorldStoreBatch, FoldingKeepsTheLaterRecordsAndEveryChatLineOnce) {
  WorldChanges earlier = batch(90, {player(1, 10), player(2, 20)}, {chat(1), chat(2)});
  merge_later_changes(earlier, batch(80, {player(2, 25, "renamed"), player(3, 5)}, {chat(2), chat(3)}, 2));
  EXPECT_EQ(earlier.counters.population, 80u);
  // Player 2 is replaced in its own place and player 3 is appended, giving 10, 25, 5.
  EXPECT_EQ(totals(earlier), (std::vector<std::uint64_t>{10, 25, 5}));
  EXPECT_EQ(earlier.players[1].name, "renamed");
  ASSERT_EQ(earlier.prefectures.size(), 1u);
  // Area points are running totals, so the later 80 replaces the 90 and is not added to it.
  EXPECT_EQ(earlier.prefectures[0].points, 80u);
  std::vector<std::uint64_t> seqs;
  for (const auto& line : earlier.new_chat) seqs.push_back(line.seq);
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{2, 3}));  // line 1 is already forgotten
  EXPECT_EQ(earlier.oldest_kept_chat_seq, 2u);
}

// Writing the fold once must leave the file as writing the batches in turn.
TEST(WorldStoreBatch, OneWriteOfTheFoldEqualsWritingEachBatch) {
  test::TempDir dir;
  const std::vector<WorldChanges> batches{batch(90, {player(1, 10), player(2, 20)}, {chat(1)}),
                                          batch(70, {player(1, 40)}, {chat(2), chat(3)}, 2),
                                          batch(60, {player(3, 1), player(2, 21)}, {chat(4)}, 3)};
  std::string error;
  {
    auto one_by_one = SqliteWorldStore::open(dir.path() / "a.sqlite3", &error);
    ASSERT_TRUE(one_by_one) << error;
    for (const auto& b : batches) ASSERT_TRUE(one_by_one->save(b, &error)) << error;
    WorldChanges fold = batches[0];
    for (std::size_t i = 1; i < batches.size(); ++i) merge_later_changes(fold, WorldChanges(batches[i]));
    auto folded = SqliteWorldStore::open(dir.path() / "b.sqlite3", &error);
    ASSERT_TRUE(folded) << error;
    ASSERT_TRUE(folded->save(fold, &error)) << error;

    const auto a = one_by_one->load(&error);
    const auto b = folded->load(&error);
    ASSERT_TRUE(a && b);
    // The sizes must match before the loop indexes both lists with the same i.
    ASSERT_EQ(a->players.size(), b->players.size());
    for (std::size_t i = 0; i < a->players.size(); ++i) {
      EXPECT_EQ(a->players[i].id, b->players[i].id);
      EXPECT_EQ(a->players[i].total, b->players[i].total);
    }
    ASSERT_EQ(a->chat.size(), b->chat.size());
    for (std::size_t i = 0; i < a->chat.size(); ++i) EXPECT_EQ(a->chat[i].seq, b->chat[i].seq);
    EXPECT_EQ(a->counters->population, b->counters->population);
    EXPECT_EQ(a->prefectures.at(0).points, b->prefectures.at(0).points);
  }
}

class WorldStoreThreadTest : public ::testing::Test {
 protected:
  // Three flush attempts are enough to outlast the two failures of the retry test, yet few enough
  // to give up quickly on a store that keeps failing.
  StoreThreadSettings quick(std::size_t max_waiting) {
    StoreThreadSettings s;
    s.max_waiting_batches = max_waiting;
    s.retry_pause = 5ms;
    s.flush_attempts = 3;
    return s;
  }

  GatedStore inner_;
  std::vector<std::string> lines_;
  std::mutex lines_mutex_;
  // The callback may run on the writer's thread, hence the lock. The list and its mutex are
  // declared before the logger so that they are destroyed after it.
  Logger log_{[this](std::string_view line) {
    const std::lock_guard lock(lines_mutex_);
    lines_.emplace_back(line);
  }};
};

// While one write hangs, later batches wait and are written after it, in
// order; past the bound they fold together, and nothing is lost.
TEST_F(WorldStoreThreadTest, BatchesWaitInOrderAndFoldWhenTheWriterIsBehind) {
  WorldStoreThread writer(inner_, log_, quick(2));
  inner_.set_open(false);
  std::string error;
  ASSERT_TRUE(writer.save(batch(100, {player(1, 1)}), &error));
  // Without this wait the first batch might still be in the queue and take one of its two places,
  // and the fold count below would depend on timing.
  inner_.wait_for_attempts(1);  // the first write is now stuck in the store
  // Even n go to player 1 and odd n to player 2, so the last totals are 6 and 5 and the last
  // population is 100 - 6 = 94.
  for (std::uint64_t n = 2; n <= 6; ++n) ASSERT_TRUE(writer.save(batch(100 - n, {player(n % 2 + 1, n)}), &error));
  // Batches 2 and 3 fill the two places; 4, 5 and 6 are each folded.
  EXPECT_EQ(writer.stats().folded_batches, 3u);
  inner_.set_open(true);
  ASSERT_TRUE(writer.flush(&error)) << error;

  const auto saved = inner_.saved();
  ASSERT_EQ(saved.size(), 2u);  // the stuck one, then everything that waited
  EXPECT_EQ(totals(saved[0]), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(saved[1].counters.population, 94u);
  EXPECT_EQ(totals(saved[1]), (std::vector<std::uint64_t>{6, 5}));  // the latest of player 1, then of player 2
  // Locals are destroyed in reverse order, so this lock is released before the writer stops and
  // can still log on the way out.
  const std::lock_guard lock(lines_mutex_);
  EXPECT_NE(std::find_if(lines_.begin(), lines_.end(),
                         [](const std::string& l) { return l.find("writer is behind") != std::string::npos; }),
            lines_.end());
}

TEST_F(WorldStoreThreadTest, FailedWritesAreRetriedAheadOfNewerBatches) {
  WorldStoreThread writer(inner_, log_, quick(8));
  inner_.fail_next(2);
  std::string error;
  ASSERT_TRUE(writer.save(batch(50, {player(1, 10)}), &error));
  // Makes sure the first batch has been tried before the newer one is queued behind it.
  inner_.wait_for_attempts(1);
  ASSERT_TRUE(writer.save(batch(40, {player(1, 20), player(2, 1)}), &error));
  ASSERT_TRUE(writer.flush(&error)) << error;
  const auto saved = inner_.saved();
  ASSERT_FALSE(saved.empty());
  // Whether the two batches arrive apart or folded depends on timing, so only the last write is
  // checked.
  EXPECT_EQ(saved.back().counters.population, 40u);
  EXPECT_EQ(totals(saved.back()).front(), 20u);  // never an older total after a newer one
  EXPECT_GE(writer.stats().failed_writes, 2u);
  // The written batch is handed back once, for its memory.
  const auto written = writer.take_written();
  ASSERT_TRUE(written);
  EXPECT_EQ(totals(*written), totals(saved.back()));
  EXPECT_FALSE(writer.take_written());
}

TEST_F(WorldStoreThreadTest, FlushGivesUpOnAStoreThatKeepsFailingAndStopWritesOnce) {
  std::string error;
  {
    WorldStoreThread writer(inner_, log_, quick(8));
    // Far more failures than the flush attempts can use up.
    inner_.fail_next(1000);
    ASSERT_TRUE(writer.save(batch(50, {player(1, 10)}), &error));
    EXPECT_FALSE(writer.flush(&error));
    EXPECT_EQ(error, "disk on fire");
    inner_.fail_next(0);
  }  // the destructor's last try succeeds
  // Exactly one write means the failed flush neither dropped the batch nor caused it to be written
  // twice. The block above has ended, so the writer is gone by now.
  ASSERT_EQ(inner_.saved().size(), 1u);
  EXPECT_EQ(inner_.saved()[0].counters.population, 50u);
}

}  // namespace
}  // namespace poromina::server
