// What a player earned survives the ways a run can end or be started, against
// poromina-server: two starts at once on one data folder make one player; the
// kills not yet reported when the game quits, or when another window of the
// same player takes over, reach the server's total; a damaged store with a
// whole copy comes back as the same player, with the reason said.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/ClientProcess.h"
#include "tests/e2e/ClientReadback.h"
#include "tests/e2e/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace poromina::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

const ClientSetup kSharedFolder{"ad_simulated_fill_rate = 0.0\n", "../shared"};
const ClientSetup kOwnFolder{"ad_simulated_fill_rate = 0.0\n", "data"};

std::string init_guid(const ClientRun& run) {
  for (const json& e : run.trace) {
    if (!e.is_discarded() && e["event"] == "native" && e["call"] == "network_init") return e["args"][1];
  }
  return {};
}

int kills(const ClientRun& run) {
  int n = 0;
  for (const json& e : run.trace) {
    if (!e.is_discarded() && e["event"] == "sound" && e["name"] == "SmashSoundObject") ++n;
  }
  return n;
}

std::size_t calls(const ClientRun& run, const std::string& name) {
  std::size_t n = 0;
  for (const json& e : run.trace) {
    if (!e.is_discarded() && e["event"] == "native" && e["call"] == name) ++n;
  }
  return n;
}

bool shows_text(const ClientRun& run, const std::string& path_part) {
  for (const json& e : run.trace) {
    if (e.is_discarded() || e["event"] != "text") continue;
    if (e["path"].get<std::string>().find(path_part) != std::string::npos) return true;
  }
  return false;
}

std::optional<std::string> stored_guid(const fs::path& data_dir) {
  return prefs_tool(data_dir, {"get", "guid", "--masked", "--type", "string"});
}

// The server's stored players: how many, and the totals by player key order.
struct World {
  int players = -1;
  std::int64_t total = -1;  // of all players
};

World read_world(const fs::path& world) {
  World out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(world.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*), coalesce(sum(total), 0) FROM players", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW) {
      out.players = sqlite3_column_int(q, 0);
      out.total = sqlite3_column_int64(q, 1);
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return out;
}

struct Pair {
  const char* name;
  bool answers_stored;  // else a first run: the nickname is still to be asked
};

void PrintTo(const Pair& pair, std::ostream* out) { *out << pair.name; }

class TwoStarts : public ::testing::TestWithParam<Pair> {};

// Started together on one new folder, one window plays and the other stops
// with a reason: one guid, kept in the folder, one player on the server.
TEST_P(TwoStarts, MakeOnePlayer) {
  testing::TempFolder folder("e2e-two-starts");
  ASSERT_FALSE(folder.path().empty());
  ServerProcess server(folder.path(), folder.path() / "world");
  ASSERT_FALSE(server.status_url().empty()) << server.error();
  const fs::path shared = folder.path() / "shared";
  if (GetParam().answers_stored) store_returning_player(shared, "Mio");
  const std::string script = GetParam().answers_stored ? "wait-scene gamescene 30\nwait 1\n" : "wait 3\n";
  for (int round = 0; round < 3; ++round) {
    const fs::path a = folder.path() / ("a" + std::to_string(round));
    const fs::path b = folder.path() / ("b" + std::to_string(round));
    fs::create_directories(a);
    fs::create_directories(b);
    ClientProcess first(a, script, server.status_url(), {}, kSharedFolder);
    ClientProcess second(b, script, server.status_url(), {}, kSharedFolder);
    const ClientRun runs[] = {first.finish(90s), second.finish(90s)};
    int played = 0;
    std::string guid;
    for (const ClientRun& run : runs) {
      if (run.status == 0) {
        ++played;
        guid = init_guid(run);
      } else {
        EXPECT_NE(run.err.find("the game is already running"), std::string::npos) << run.err;
      }
    }
    // Two played one after the other when the first had ended before the second began.
    ASSERT_GE(played, 1);
    ASSERT_FALSE(guid.empty());
    EXPECT_EQ(stored_guid(shared).value_or(""), guid) << "round " << round;
    for (const ClientRun& run : runs) {
      if (run.status == 0) {
        EXPECT_EQ(init_guid(run), guid) << "round " << round;
      }
    }
  }
  ASSERT_EQ(server.stop(SIGTERM), 0) << server.log();
  if (GetParam().answers_stored) {
    EXPECT_EQ(read_world(folder.path() / "world" / "world.sqlite3").players, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, TwoStarts,
                         ::testing::Values(Pair{"answers_stored", true}, Pair{"first_run", false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Quit at once after the last kill: the stock goes out before the goodbye.
TEST(NothingLost, KillsJustBeforeQuitReachTheServer) {
  testing::TempFolder folder("e2e-quit-kills");
  ASSERT_FALSE(folder.path().empty());
  ServerProcess server(folder.path(), folder.path() / "world");
  ASSERT_FALSE(server.status_url().empty()) << server.error();
  int made = 0;
  for (int round = 0; round < 3; ++round) {
    const fs::path player = folder.path() / ("p" + std::to_string(round));
    store_returning_player(player / "data", "Mio");
    ClientProcess client(player, "wait-scene gamescene 30\nwait 0.5\n" + goblin_taps(8) + "quit\n", server.status_url(), {},
                         kOwnFolder);
    const ClientRun run = client.finish(90s);
    ASSERT_EQ(run.status, 0) << run.err;
    made += kills(run);
  }
  ASSERT_GT(made, 0);
  ASSERT_EQ(server.stop(SIGTERM), 0) << server.log();
  const World world = read_world(folder.path() / "world" / "world.sqlite3");
  EXPECT_EQ(world.players, 3);
  EXPECT_EQ(world.total, made);
}

// A second window of the same player takes over: the first stays out with
// its notice (no connection by itself) and keeps its unreported kills, which
// reach the server when it plays again.
TEST(NothingLost, AReplacedWindowStaysOutAndKeepsItsKills) {
  testing::TempFolder folder("e2e-takeover");
  ASSERT_FALSE(folder.path().empty());
  ServerProcess server(folder.path(), folder.path() / "world");
  ASSERT_FALSE(server.status_url().empty()) << server.error();
  const fs::path a = folder.path() / "a";
  const fs::path b = folder.path() / "b";
  store_returning_player(a / "data", "Mio");
  {
    ClientProcess made(a, "wait-scene gamescene 30\nwait 1\n", server.status_url(), {}, kOwnFolder);
    ASSERT_EQ(made.finish(90s).status, 0);
  }
  // The same player in a second folder, as a second device would be.
  fs::create_directories(b);
  fs::copy(a / "data", b / "data", fs::copy_options::recursive);
  const std::string guid = stored_guid(a / "data").value_or("");
  ASSERT_FALSE(guid.empty());

  ClientProcess first(a, "wait-scene gamescene 30\nwait 0.5\n" + goblin_taps(20) +
                             "wait-scene startscene 60\nwait 5\ncapture replaced.png\nwait 0.5\n",
                      server.status_url(), {}, kOwnFolder);
  std::this_thread::sleep_for(2500ms);  // the second logs in while the first's kills are in its stock, most runs
  ClientProcess second(b, "wait-scene gamescene 30\nwait 1\n" + goblin_taps(5) + "wait 3\n", server.status_url(), {},
                       kOwnFolder);
  const ClientRun replaced = first.finish(120s);
  const ClientRun taker = second.finish(120s);
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  ASSERT_EQ(taker.status, 0) << taker.err;
  EXPECT_EQ(init_guid(replaced), guid);
  EXPECT_EQ(init_guid(taker), guid);
  EXPECT_NE(replaced.err.find("BYE 3"), std::string::npos) << replaced.err;
  EXPECT_EQ(calls(replaced, "network_start"), 1u) << "the replaced window does not connect by itself";
  EXPECT_TRUE(shows_text(replaced, "PanelPlayHere")) << "the notice with its button";

  // How many were still in its stock at the takeover depends on the moment; the totals below hold for any.
  const auto kept = prefs_tool(a / "data", {"get", "unreported_kills", "--masked", "--type", "int"});
  RecordProperty("kept_at_takeover", kept.value_or("none"));

  // Back in the first folder: what it kept goes out.
  ClientProcess again(a, "wait-scene gamescene 30\nwait 2\n", server.status_url(), {}, kOwnFolder);
  const ClientRun back = again.finish(90s);
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(prefs_tool(a / "data", {"get", "unreported_kills", "--masked", "--type", "int"}).value_or("0"), "0");
  ASSERT_EQ(server.stop(SIGTERM), 0) << server.log();
  const World world = read_world(folder.path() / "world" / "world.sqlite3");
  EXPECT_EQ(world.players, 1);
  EXPECT_EQ(world.total, kills(replaced) + kills(taker));
}

// Damage that must not read as something else: each case starts from a
// player made whole, damages the folder, and starts the game again.
struct Damage {
  const char* name;
  std::function<void(const fs::path& data)> apply;
  bool same_player;
  const char* says;  // in the client's stderr
};

void set_schema_byte(const fs::path& data) {
  std::fstream file(data / "prefs.sqlite3", std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(63);  // the low byte of the header's user_version
  file.put(static_cast<char>(3));
}

void shm_as_folder(const fs::path& data) { fs::create_directory(data / "prefs.sqlite3-shm"); }

void shm_as_link(const fs::path& data) { fs::create_symlink("/nonexistent", data / "prefs.sqlite3-shm"); }

void only_wal_left(const fs::path& data) {
  fs::remove(data / "prefs.sqlite3");
  fs::remove(data / "prefs-copy.sqlite3");
  std::ofstream(data / "prefs.sqlite3-wal", std::ios::binary) << std::string(64, 'w');
  std::ofstream(data / "prefs.sqlite3-shm", std::ios::binary) << std::string(64, 's');
}

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamageReason : public ::testing::TestWithParam<Damage> {};

TEST_P(DamageReason, IsNamedForWhatItIs) {
  testing::TempFolder folder("e2e-damage");
  ASSERT_FALSE(folder.path().empty());
  const fs::path data = folder.path() / "data";
  store_returning_player(data, "Mio");
  ClientProcess made(folder.path(), "wait 1\n", "", {}, kOwnFolder);
  ASSERT_EQ(made.finish(90s).status, 0);
  const std::string guid = stored_guid(data).value_or("");
  ASSERT_FALSE(guid.empty());
  GetParam().apply(data);
  // The support command and the game agree: neither calls it whole.
  const auto verdict = prefs_tool(data, {"check"});
  if (GetParam().same_player) {
    EXPECT_FALSE(verdict.has_value()) << "check exits 1 (recoverable)";
  }

  ClientProcess again(folder.path(), "wait 1\n", "", {}, kOwnFolder);
  const ClientRun run = again.finish(90s);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("newer version"), std::string::npos) << run.err;
  if (GetParam().same_player) {
    EXPECT_EQ(init_guid(run), guid);
  } else {
    EXPECT_NE(init_guid(run), guid);
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(data)) {
      const std::string name = entry.path().filename().string();
      kept = kept || (name.starts_with("prefs.sqlite3.damaged-") && name.ends_with("-wal"));
    }
    EXPECT_TRUE(kept) << "the leftover log is kept aside";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamageReason,
    ::testing::Values(Damage{"schema_byte", set_schema_byte, true, "its schema number is damaged"},
                      Damage{"shm_folder", shm_as_folder, true, "its -shm is not a regular file"},
                      Damage{"shm_symlink", shm_as_link, true, "its -shm is not a regular file"},
                      Damage{"only_wal_left", only_wal_left, false, "is missing but its -wal or -shm is there"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace poromina::e2e
