// Backup files: dated names that sort as times do, and only the newest kept.

#include "server/WorldBackups.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

namespace fs = std::filesystem;

TEST(WorldBackups, NamesAreDatedAndNeverTaken) {
  test::TempDir dir;
  const auto at = std::chrono::system_clock::from_time_t(1'800'000'000);  // 2027-01-15 08:00:00 UTC
  const fs::path first = next_backup_path(dir.path(), at);
  EXPECT_EQ(first.filename(), "world-20270115-080000.sqlite3");
  std::ofstream(first) << "x";
  EXPECT_EQ(next_backup_path(dir.path(), at).filename(), "world-20270115-080000-2.sqlite3");
}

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

}  // namespace
}  // namespace poromina::server
