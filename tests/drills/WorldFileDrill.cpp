// Drill: the world file against the real server. One-byte flips in a world
// of 401 players and in the journal a crash left behind either leave the
// world as it was or stop the start with the reason; a row the file refuses
// costs that row only; a stop with changes left unsaved exits non-zero; and
// a backup taken while the server plays is checked and restored.
//
// POROMINA_WORLD_FLIPS sets how many flips the first drill makes (default 40;
// 400 for the full experiment); each case's outcome is printed as a table.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "tests/drills/WirePlayer.h"
#include "tests/drills/WorldDrillSupport.h"
#include "tests/support/RunSql.h"
#include "tests/support/TempFolder.h"

namespace poromina::drills {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using poromina::testing::run_sql;

// From 1 to 37 and never 0, so a player who is lost lowers the total: n = 36 gives 37, n = 37
// gives 1.
int some_kills(int n) { return 1 + n % 37; }
int five_kills(int) { return 5; }

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string reason_in(const std::string& log) {
  const auto at = log.find("cannot start: ");
  if (at == std::string::npos) return "";
  // 14 is the length of the marker. With no line end after it, the count wraps to a huge number
  // and substr takes the rest of the log.
  return log.substr(at + 14, log.find('\n', at) - at - 14);
}

// The reason's kind, for the table.
std::string kind_of(const std::string& reason) {
  const std::pair<const char*, const char*> kinds[] = {
      {"does not match its checksum", "a row does not match its checksum"},
      {"the file is damaged", "SQLite's integrity check"},
      {"schema version", "schema version"},
      {"has no ", "a table missing"},
      {"not an integer", "a value of the wrong type"},
      {"outside", "a value out of range"},
      {"not UTF-8", "a name that is not UTF-8"},
  };
  for (const auto& [marker, kind] : kinds) {
    if (reason.find(marker) != std::string::npos) return kind;
  }
  return reason.substr(reason.find(": ") + 2);
}

// quick_check answers with the single row "ok" or with the problems it found, so the first row
// decides. A file that cannot be opened or queried counts as failing.
bool quick_check_ok(const fs::path& file) {
  sqlite3* db = nullptr;
  bool ok = false;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW) {
      ok = std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))) == "ok";
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return ok;
}

// A world made by the server itself: players first..last, each with some kills.
void make_world(const fs::path& folder, const fs::path& data_dir, int first, int last, int (*kills)(int)) {
  WorldServer server(folder, data_dir);
  ASSERT_TRUE(server.start()) << server.log();
  ASSERT_TRUE(add_players(server.game_port(), first, last, kills));
  ASSERT_EQ(server.stop(SIGTERM), 0) << server.log();
}

// Polls the file while the server runs, since a save comes some time after the report. A reading
// that fails counts as not yet; the wait gives up after 30 s.
bool wait_for_players(const fs::path& world_file, std::size_t count, std::uint64_t kills) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto rows = read_rows(world_file);
    if (rows && rows->players() == count && rows->total_kills() == kills) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::uint64_t kills_of(int first, int last, int (*kills)(int)) {
  std::uint64_t sum = 0;
  for (int n = first; n <= last; ++n) sum += static_cast<std::uint64_t>(kills(n));
  return sum;
}

// Makes one clean world, then starts the server on a fresh copy per flip with one byte altered. A
// start ends up as hung, refused, unchanged, mended or changed. Refusing is fine when the log
// gives a reason; starting is fine when the rows read back equal the original ones.
TEST(WorldFileDrill, OneByteFlipsNeverStartAChangedWorld) {
  testing::TempFolder folder("drill-world-flips");
  const fs::path base = folder.path() / "base";
  make_world(folder.path() / "make", base, 1, 401, some_kills);
  const auto original = read_rows(base / "world.sqlite3");
  ASSERT_TRUE(original);
  ASSERT_EQ(original->players(), 401u);
  const std::string bytes = bytes_of(base / "world.sqlite3");
  // The flips copy just the database file, so the journal must be absent or empty here; saves left
  // in it would be missing from the copies.
  ASSERT_TRUE(!fs::exists(base / "world.sqlite3-wal") || fs::file_size(base / "world.sqlite3-wal") == 0);

  const char* env = std::getenv("POROMINA_WORLD_FLIPS");
  const int flips = env ? std::atoi(env) : 40;
  // A fixed seed draws the same sequence of numbers in each run, so a failing flip can be repeated
  // on an equal file.
  std::mt19937 random(31);
  int refused = 0, unchanged = 0, mended = 0, changed = 0, failing_quick_check = 0, refused_without_reason = 0,
      hung = 0;
  std::map<std::string, int> changed_by_column;
  std::map<std::string, int> reasons;
  for (int i = 0; i < flips; ++i) {
    const fs::path dir = folder.path() / "flip";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string flipped = bytes;
    const std::size_t at = random() % flipped.size();
    // The mask is 1 to 255, never 0, so the byte does change: 0x41 with mask 0x03 becomes 0x42.
    flipped[at] = static_cast<char>(flipped[at] ^ static_cast<char>(1 + random() % 255));
    write_bytes(dir / "world.sqlite3", flipped);
    WorldServer server(folder.path() / "flip-run", dir);
    if (!server.start()) {
      if (!server.exit_status()) {
        ++hung;
        continue;
      }
      const std::string reason = reason_in(server.log());
      ++refused;
      if (reason.empty()) ++refused_without_reason;
      ++reasons[kind_of(reason)];
      continue;
    }
    ASSERT_EQ(server.stop(SIGTERM), 0) << server.log();
    // An index can be made again from the rows, so such a start counts as mended, provided the
    // rows still compare equal.
    const bool index_rebuilt = server.log().find("the index is rebuilt from the rows") != std::string::npos;
    const auto rows = read_rows(dir / "world.sqlite3");
    // A file that cannot be read back gives a non-empty list too, and so counts as changed.
    const auto columns = rows ? changed_columns(*original, *rows) : std::vector<std::string>{"unreadable"};
    if (!quick_check_ok(dir / "world.sqlite3")) ++failing_quick_check;
    if (columns.empty()) {
      ++(index_rebuilt ? mended : unchanged);
      continue;
    }
    ++changed;
    ++changed_by_column[columns.front()];
    // Not fatal, so the remaining flips still run and the table covers them.
    ADD_FAILURE() << "byte " << at << " flipped: the world started changed (" << columns.front() << ")";
  }
  std::printf("%d one-byte flips in a world of 401 players (%zu bytes):\n", flips, bytes.size());
  std::printf("| outcome | flips |\n|---|---|\n| refused with a reason | %d |\n| refused without a reason | %d |\n",
              refused - refused_without_reason, refused_without_reason);
  std::printf("| started, world unchanged | %d |\n| started after rebuilding the key index, world unchanged | %d |\n",
              unchanged, mended);
  std::printf("| started, world silently changed | %d |\n", changed);
  std::printf("| started, quick_check failing | %d |\n| neither served nor exited | %d |\n", failing_quick_check, hung);
  for (const auto& [column, count] : changed_by_column) std::printf("  changed %s: %d\n", column.c_str(), count);
  for (const auto& [reason, count] : reasons) std::printf("  refused: %s...: %d\n", reason.c_str(), count);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(failing_quick_check, 0);
  EXPECT_EQ(refused_without_reason, 0);
  EXPECT_EQ(hung, 0);
}

// The journal of a server killed after a restart: the first 300 players are
// in the database file, the other 300 only in the journal's frames.
class CrashJournal : public ::testing::Test {
 protected:
  // Two server runs are needed. A clean stop leaves players 1 to 300 in the database file; the
  // second run adds 301 to 600 and is killed before it can fold the journal back. The killed world
  // is then copied aside, and the test works on copies of that copy.
  void SetUp() override {
    make_world(folder_.path() / "make", live(), 1, 300, some_kills);
    WorldServer server(folder_.path() / "live", live());
    ASSERT_TRUE(server.start()) << server.log();
    // In three saves or more, so that damage can drop more than the last.
    for (const int first : {301, 401, 501}) {
      ASSERT_TRUE(add_players(server.game_port(), first, first + 99, some_kills));
      std::this_thread::sleep_for(1100ms);
    }
    // Killing earlier would lose reports not yet saved, and the cases below count on 600 players
    // and their full total.
    ASSERT_TRUE(wait_for_players(live() / "world.sqlite3", 600, kills_of(1, 600, some_kills))) << server.log();
    server.kill_hard();
    copy_world(live(), crash());
    ASSERT_GT(fs::file_size(crash() / "world.sqlite3-wal"), 32u);
  }
  fs::path live() const { return folder_.path() / "world"; }
  fs::path crash() const { return folder_.path() / "crash"; }

  testing::TempFolder folder_{"drill-crash-journal"};
};

// The numbers in the journal's header are stored high byte first: 00 00 10 00 reads as 4096. The
// uint8_t casts keep a byte of 0x80 or more from being sign-extended.
std::uint32_t big_endian(const std::string& b, std::size_t at) {
  return (std::uint32_t{static_cast<std::uint8_t>(b[at])} << 24) | (std::uint32_t{static_cast<std::uint8_t>(b[at + 1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(b[at + 2])} << 8) | static_cast<std::uint8_t>(b[at + 3]);
}

// Damages one place in the journal per case. SQLite on its own stops at the first bad frame and
// quietly drops what follows, so the server has to notice this and refuse. A torn tail after the
// last commit holds no committed save, so there the start must succeed with 600 players.
TEST_F(CrashJournal, DamageThatWouldDropSavesIsRefused) {
  const std::string wal = bytes_of(crash() / "world.sqlite3-wal");
  // The page size is at byte 8 of the header, and a frame is a 24-byte header plus one page: 4096
  // gives 4120. The division below drops a part frame at the end.
  const std::size_t frame = 24 + big_endian(wal, 8);
  const std::size_t frames = (wal.size() - 32) / frame;
  ASSERT_GE(frames, 3u);
  struct Case {
    const char* name;
    std::size_t flip_at;  // 0: no flip
    std::string appended;
    bool starts;
  };
  // Frame offsets skip the 32-byte file header, the frames before and the 24-byte frame header.
  // With 4096-byte pages and 10 frames, the middle case flips byte 32 + 5 * 4120 + 24 + 300 =
  // 20956.
  const Case cases[] = {
      {"intact", 0, "", true},
      {"a byte of the header's salt", 17, "", false},
      {"a byte of the first frame's header", 32 + 9, "", false},
      {"a byte of the first frame's page", 32 + 24 + 100, "", false},
      {"a byte of a middle frame's page", 32 + (frames / 2) * frame + 24 + 300, "", false},
      {"a byte of the last frame (the last commit)", 32 + (frames - 1) * frame + 24 + 10, "", false},
      {"half a frame after the last commit", 0, std::string(frame / 2, '\x5a'), true},
  };
  const std::uint64_t all_kills = kills_of(1, 600, some_kills);
  std::printf("| journal of a crash, %zu frames | outcome |\n|---|---|\n", frames);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = folder_.path() / "case";
    // copy_world() leaves other files in place, so what the previous case's server left has to go
    // first.
    fs::remove_all(dir);
    copy_world(crash(), dir);
    std::string bytes = wal;
    if (c.flip_at != 0) bytes[c.flip_at] = static_cast<char>(bytes[c.flip_at] ^ 0x10);
    write_bytes(dir / "world.sqlite3-wal", bytes + c.appended);
    WorldServer server(folder_.path() / "case-run", dir);
    const bool started = server.start();
    if (!started) {
      // Status 1 is a refusal; a start that ran into the time limit has no status and fails here.
      ASSERT_EQ(server.exit_status(), 1) << server.log();
      const std::string reason = reason_in(server.log());
      EXPECT_NE(reason.find("world.sqlite3-wal"), std::string::npos) << server.log();
      EXPECT_EQ(bytes_of(dir / "world.sqlite3-wal"), bytes + c.appended);  // left as it was
      std::printf("| %s | refused: %s |\n", c.name, reason.substr(0, 160).c_str());
    } else {
      ASSERT_EQ(server.stop(SIGTERM), 0) << server.log();
      const auto rows = read_rows(dir / "world.sqlite3");
      ASSERT_TRUE(rows);
      EXPECT_EQ(rows->players(), 600u);
      EXPECT_EQ(rows->total_kills(), all_kills);
      std::printf("| %s | started with %zu players, %llu kills |\n", c.name, rows->players(),
                  static_cast<unsigned long long>(rows->total_kills()));
    }
    EXPECT_EQ(started, c.starts) << server.log();
  }
}

// Players start at 5 kills and three rounds report 5 more each, so players 1 and 3 end at 5 + 15 =
// 20 while player 2's row stays at 5. The server has to go on saving the others, log the refusal
// once and name the unsaved player at the stop.
TEST(WorldFileDrill, ARowTheFileRefusesCostsThatRowOnly) {
  testing::TempFolder folder("drill-refused-row");
  const fs::path world = folder.path() / "world";
  make_world(folder.path() / "make", world, 1, 3, five_kills);
  // Stands for a row the file will not take (the key of a damaged row's
  // index entry, say): the file refuses every change to player 2.
  run_sql(world / "world.sqlite3",
          "CREATE TRIGGER refuse_two BEFORE UPDATE ON players WHEN NEW.id = 2 "
          "BEGIN SELECT RAISE(ABORT, 'refused by the drill'); END");
  WorldServer server(folder.path() / "run", world);
  ASSERT_TRUE(server.start()) << server.log();
  for (int round = 0; round < 3; ++round) {
    for (int n = 1; n <= 3; ++n) ASSERT_TRUE(log_in_and_report(server.game_port(), drill_guid(n), "P" + std::to_string(n), 5));
    std::this_thread::sleep_for(1200ms);  // a save in between, so player 2 is refused again
  }
  EXPECT_EQ(server.stop(SIGTERM), 1) << server.log();  // player 2's kills were left unsaved
  const auto rows = read_rows(world / "world.sqlite3");
  ASSERT_TRUE(rows);
  const auto& players = rows->tables.at("players");
  EXPECT_EQ(players.at("i:1")[5], "i:20");
  EXPECT_EQ(players.at("i:2")[5], "i:5");
  EXPECT_EQ(players.at("i:3")[5], "i:20");
  const std::string log = server.log();
  const std::string refused = "player 2 \"P2\" cannot be saved: refused by the drill";
  const auto first = log.find(refused);
  ASSERT_NE(first, std::string::npos) << log;
  // Searches again from just past the first hit: repeated refusals must not fill the log with the
  // same line.
  EXPECT_EQ(log.find(refused, first + 1), std::string::npos) << log;
  // Expected from the first refusal, when the total is 5 + 5 = 10; the line at the stop has 5 + 15
  // = 20.
  EXPECT_NE(log.find("this run keeps total 10,"), std::string::npos) << log;
  EXPECT_NE(log.find("left unsaved: player 2 \"P2\": total 20,"), std::string::npos) << log;
  EXPECT_EQ(log.find("saving the world failed"), std::string::npos) << log;
}

TEST(WorldFileDrill, AStopWithChangesLeftUnsavedExitsNonZero) {
  testing::TempFolder folder("drill-full-disk");
  const fs::path world = folder.path() / "world";
  make_world(folder.path() / "make", world, 1, 400, five_kills);
  // Writes past 48 KiB fail, as on a full disk: the journal cannot grow
  // enough for a save that touches every player.
  WorldServer server(folder.path() / "run", world);
  // 96 blocks of 512 bytes are 49152 bytes. With XFSZ ignored, and still ignored after the exec, a
  // write past the limit returns an error rather than ending the process.
  ASSERT_TRUE(server.start("trap '' XFSZ; ulimit -f 96")) << server.log();
  // The log is a file too: problems only from here on.
  server.reload(many_players_config() + "[log]\nlevel = \"warning\"\n");
  // Gives the server time to take in the new level before 400 logins add to its size-limited log.
  std::this_thread::sleep_for(500ms);
  // The same guids as in make_world(), so these are known players, whose totals would go from 5 to
  // 10.
  ASSERT_TRUE(add_players(server.game_port(), 1, 400, five_kills));
  std::this_thread::sleep_for(1500ms);
  const auto status = server.stop(SIGTERM, 60s);
  ASSERT_TRUE(status) << server.log();
  EXPECT_EQ(*status, 1) << server.log();
  EXPECT_NE(server.log().find("final save failed"), std::string::npos) << server.log();
  EXPECT_NE(server.log().find("players' changes unsaved"), std::string::npos) << server.log();
  const auto rows = read_rows(world / "world.sqlite3");
  ASSERT_TRUE(rows);
  // Saving everything would give 400 * 10 = 4000; the test leaves open how much of the second
  // round got through.
  EXPECT_LT(rows->total_kills(), 400u * 10u);
}

TEST(WorldFileDrill, ABackupTakenWhilePlayingIsCheckedAndRestores) {
  testing::TempFolder folder("drill-backup");
  const fs::path world = folder.path() / "world";
  const fs::path backups = folder.path() / "backups";
  WorldServer server(folder.path() / "run", world,
                     many_players_config() + "[storage]\nbackup_dir = \"" + backups.string() +
                         "\"\nbackup_interval_minutes = 0\n");
  ASSERT_TRUE(server.start()) << server.log();
  ASSERT_TRUE(add_players(server.game_port(), 1, 50, some_kills));
  // The backup is expected to hold these 50 players, so they have to be in the file before the
  // signal is sent.
  ASSERT_TRUE(wait_for_players(world / "world.sqlite3", 50, kills_of(1, 50, some_kills)));
  ::kill(server.pid(), SIGUSR1);
  const auto copied = e2e::wait_for_line(folder.path() / "run" / "server-1.log", "backup: the world copied to ", 30s);
  ASSERT_TRUE(copied) << server.log();
  const fs::path backup = *copied;
  // Added after the copy, so the counts tell the files apart: 50 in the backup, 60 in the world.
  ASSERT_TRUE(add_players(server.game_port(), 51, 60, some_kills));
  ASSERT_EQ(server.stop(SIGTERM), 0) << server.log();

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  // Status 0 goes with a whole world, 1 with a damaged or absent one, 2 with wrong arguments.
  const Case checks[] = {
      {"the backup", {"check", "--world", backup.string()}, 0, "whole: " + backup.string() + ": 50 players"},
      {"the world", {"check", "--data-dir", world.string()}, 0, "60 players"},
      {"no file", {"check", "--world", (folder.path() / "none").string()}, 1, "damaged: "},
      {"a bad option", {"check", "--listen"}, 2, ""},
  };
  for (const Case& c : checks) {
    SCOPED_TRACE(c.name);
    const ToolRun run = run_server_tool(folder.path() / "tool", c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out << run.err;
  }

  // The world cut in half: check and start both say so, and the file stays.
  const std::string whole = bytes_of(world / "world.sqlite3");
  write_bytes(world / "world.sqlite3", whole.substr(0, whole.size() / 2));
  const ToolRun damaged = run_server_tool(folder.path() / "tool", {"check", "--data-dir", world.string()});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.out.find("damaged: "), std::string::npos) << damaged.out;
  WorldServer refused(folder.path() / "refused", world);
  EXPECT_FALSE(refused.start());
  EXPECT_EQ(refused.exit_status(), 1) << refused.log();
  // A refused start must leave the damaged file as it is, not put a new world in its place.
  EXPECT_EQ(bytes_of(world / "world.sqlite3").size(), whole.size() / 2);

  // The restore the README gives: move the damaged file away, copy the backup in.
  fs::rename(world / "world.sqlite3", folder.path() / "world.sqlite3.damaged");
  // copy_file without options fails when the target exists, so the rename has to come first.
  fs::copy_file(backup, world / "world.sqlite3");
  WorldServer restored(folder.path() / "restored", world);
  ASSERT_TRUE(restored.start()) << restored.log();
  ASSERT_EQ(restored.stop(SIGTERM), 0) << restored.log();
  const auto rows = read_rows(world / "world.sqlite3");
  ASSERT_TRUE(rows);
  // Players 51 to 60 joined after the backup and are gone with the damaged file.
  EXPECT_EQ(rows->players(), 50u);
  EXPECT_EQ(rows->total_kills(), kills_of(1, 50, some_kills));
}

}  // namespace
}  // namespace poromina::drills
