// Backup files: dated names that sort as times do, and only the newest kept.

#include "server/WorldBackups.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

namespace fs = std::filesystem;

// The name comes from the time and from what is already in the directory. Asked twice for the same
// second, it must not return the file written in between, so the second answer carries -2.
TEST(WorldBackups, NamesAreDatedAndNeverTaken) {
  test::TempDir dir;
  const auto at = std::chrono::system_clock::from_time_t(1'800'000'000);  // 2027-01-15 08:00:00 UTC
  const fs::path first = next_backup_path(dir.path(), at);
  EXPECT_EQ(first.filename(), "world-20270115-080000.sqlite3");
  std::ofstream(first) << "x";
  EXPECT_EQ(next_backup_path(dir.path(), at).filename(), "world-20270115-080000-2.sqlite3");
}

// Oldest first the backups are 0101, 0102, 0102-2, 0102-10 and 0103. The suffix counts as a
// number: sorted as text, -10 would come before -2 and the wrong one would go. Names that do not
// fit the pattern are neither removed nor counted among the two kept.
TEST(WorldBackups, OnlyTheNewestAreKeptAndOtherFilesAreLeftAlone) {
  test::TempDir dir;
  const char* const names[] = {"world-20270101-000000.sqlite3", "world-20270102-000000.sqlite3",
                               "world-20270102-000000-2.sqlite3", "world-20270102-000000-10.sqlite3",
                               "world-20270103-120000.sqlite3", "world.sqlite3", "world-notes.sqlite3",
                               "world-20270101-000000.sqlite3.partial"};
  for (const char* name : names) std::ofstream(dir.path() / name) << "x";
  prune_backups(dir.path(), 2);
  for (const char* gone : {"world-20270101-000000.sqlite3", "world-20270102-000000.sqlite3",
                           "world-20270102-000000-2.sqlite3"}) {
    EXPECT_FALSE(fs::exists(dir.path() / gone)) << gone;
  }
  for (const char* kept : {"world-20270102-000000-10.sqlite3", "world-20270103-120000.sqlite3", "world.sqlite3",
                           "world-notes.sqlite3", "world-20270101-000000.sqlite3.partial"}) {
    EXPECT_TRUE(fs::exists(dir.path() / kept)) << kept;
  }
}

// Counts the backups the schedule takes and lets a test wait for the next.
class Taken {
 public:
  void one() {
    {
      const std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  bool wait_for(int count) {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting as well, so backups taken earlier count. False means
    // 30 seconds passed without reaching `count`.
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return count_ >= count; });
  }
  int count() {
    const std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

TEST(WorldBackups, TheScheduleTakesOnePerIntervalAndOneOnRequest) {
  // Declared outside the block so that it outlives the schedule, whose callback holds a reference
  // to it.
  Taken timed;
  {
    BackupSchedule schedule(std::chrono::milliseconds(20), [&] { timed.one(); });
    EXPECT_TRUE(timed.wait_for(3));
  }
  Taken asked;
  {
    BackupSchedule schedule(std::chrono::milliseconds(0), [&] { asked.one(); });  // no timer
    schedule.request();
    // Waiting before the next request keeps the two apart, so they cannot be answered by one
    // backup.
    EXPECT_TRUE(asked.wait_for(1));
    schedule.request();
    EXPECT_TRUE(asked.wait_for(2));
  }
  // Read once the schedule is gone. An exact count, since with interval 0 nothing but the requests
  // may take a backup.
  EXPECT_EQ(asked.count(), 2);
}

}  // namespace
}  // namespace poromina::server
