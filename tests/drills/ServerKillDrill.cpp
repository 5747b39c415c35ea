// Drill: the server is killed with SIGKILL during play. The client goes back
// to the start scene and shows the cannot-connect panel; once the server is
// back and Retry is pressed, it plays again. Every report the server had
// stored before it died is still there, and a player who kept kills while the
// server was down has them all counted in the first report after logging in
// again.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <thread>

#include "tests/drills/DrillClient.h"
#include "tests/drills/DrillServer.h"
#include "tests/drills/WirePlayer.h"
#include "tests/support/TempFolder.h"

namespace poromina::drills {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kFirstTaps = 5;
constexpr int kSecondTaps = 8;
constexpr int kKeptKills = 100;  // what a client gathers in a 3 s report window, and more

// A player's stored total, or -1 while there is none.
long stored_total(const fs::path& world_file, const std::string& name) {
  sqlite3* db = nullptr;
  long total = -1;
  if (sqlite3_open_v2(world_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT total FROM players WHERE name = ?1", -1, &q, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(q, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(q) == SQLITE_ROW) total = sqlite3_column_int(q, 0);
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return total;
}

bool wait_for_total(const fs::path& world_file, const std::string& name, long at_least, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (stored_total(world_file, name) < at_least) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string taps(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "tap-object Goblin\nwait 0.1\n";
  return out;
}

bool returning_player(const fs::path& data_dir) {
  const std::vector<std::vector<std::string>> sets{{"name", "Drill", "--type", "string"}, {"prefecture", "13"},
                                                   {"country", "1"}, {"tutorial1", "1"}, {"tutorial8", "1"},
                                                   {"tutorial9", "1"}};
  fs::create_directories(data_dir);
  for (const auto& args : sets) {
    std::vector<std::string> argv{POROMINA_PREFS_EXE, "--data-dir", data_dir.string(), "set"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    auto child = e2e::ChildProcess::spawn(argv, data_dir / "prefs.out", data_dir / "prefs.err", &error);
    if (!child || child->wait_for(10s) != 0) return false;
  }
  return true;
}

int smashes(const std::vector<Event>& events) {
  int n = 0;
  for (const Event& e : events) {
    n += !e.is_discarded() && e.value("event", "") == "sound" && e.value("name", "") == "SmashSoundObject" ? 1 : 0;
  }
  return n;
}

// What the client did after it last entered the game scene, to read when its taps went nowhere.
std::string since_last_game_scene(const std::vector<Event>& events) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!events[i].is_discarded() && scene_is("gamescene")(events[i])) from = i;
  }
  std::string out;
  for (std::size_t i = from; i < events.size(); ++i) {
    const std::string kind = events[i].is_discarded() ? "" : events[i].value("event", "");
    if (kind == "spawn" || kind == "sound" || kind == "scene" || kind == "log" || kind == "active") {
      out += events[i].dump() + "\n";
    }
  }
  return out;
}

TEST(ServerKillDrill, ClientComesBackAfterTheServerDiesAndNothingStoredIsLost) {
  testing::TempFolder folder("drill-server-kill");
  DrillServer server(folder.path());
  ASSERT_TRUE(server.start()) << server.error();
  const fs::path world = folder.path() / "world" / "world.sqlite3";
  ASSERT_TRUE(returning_player(folder.path() / "client"));
  const std::string keeper = "0f8fad5b-d9cb-469f-a165-70867728950e";
  ASSERT_TRUE(log_in_and_report(server.game_port(), keeper, "Keeper", 10));

  const std::string script = "wait-scene gamescene 30\nwait 1\n" + taps(kFirstTaps) +
                             "wait-scene startscene 30\n"  // the server is killed meanwhile
                             "wait 4\nclick Canvas/PanelCannotConnect(Clone)/Button\n"
                             "wait-scene gamescene 30\nwait 1\n" + taps(kSecondTaps) + "wait 4\n";
  DrillClient client(folder.path(), script, server.status_url());
  ASSERT_TRUE(client.started()) << client.error();
  ASSERT_TRUE(client.wait_for(scene_is("gamescene"), 30s)) << client.stderr_text();
  // The first taps are made, reported and stored; then the server dies. (A
  // tap on a goblin already falling kills nothing: the smashes are the kills.)
  std::this_thread::sleep_for(3s);
  const int first_kills = smashes(client.events());
  ASSERT_TRUE(wait_for_total(world, "Drill", first_kills, 20s)) << server.log();
  ASSERT_TRUE(wait_for_total(world, "Keeper", 10, 20s));
  server.kill_hard();
  EXPECT_EQ(stored_total(world, "Drill"), first_kills);

  ASSERT_TRUE(client.wait_for(scene_is("startscene"), 20s));
  ASSERT_TRUE(client.wait_for(
      [](const Event& e) { return e.value("event", "") == "spawn" && e.value("name", "") == "PanelCannotConnect(Clone)"; },
      15s))
      << client.stderr_text();
  ASSERT_TRUE(server.start()) << server.error();
  // The restarted server has every stored report.
  EXPECT_NE(server.log().find("2 players"), std::string::npos) << server.log();
  // A client that kept its kills reports them right after its login: all count.
  ASSERT_TRUE(log_in_and_report(server.game_port(), keeper, "Keeper", kKeptKills));

  ASSERT_TRUE(client.wait_for(scene_is("gamescene"), 30s)) << client.stderr_text();
  EXPECT_EQ(client.wait_exit(30s), 0) << client.stderr_text();
  // The driver taps the first goblin it finds; one that stands under a control
  // or is already falling takes no kill, so the second session may add none.
  const int all_kills = smashes(client.events());
  EXPECT_GE(all_kills, first_kills) << since_last_game_scene(client.events());
  ASSERT_EQ(server.stop(SIGTERM), 0) << server.log();
  EXPECT_EQ(stored_total(world, "Drill"), all_kills);
  EXPECT_EQ(stored_total(world, "Keeper"), 10 + kKeptKills);
  EXPECT_EQ(server.log().find("capped"), std::string::npos) << server.log();
}

}  // namespace
}  // namespace poromina::drills
