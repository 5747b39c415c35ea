// A player whose preference file is cut short comes back as the same player:
// against poromina-server, the restored client sends the same guid in HELLO,
// the server shows it the same total and rank, and no second player appears.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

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

constexpr const char* kTotalText = "Canvas/PanelPopulation/ImageTotalPoint/TextValue";
constexpr const char* kRankText = "Canvas/PanelPopulation/ImageTotalRanking/TextValue";

struct Played {
  std::string guid;  // given to the link for HELLO
  std::string total;
  std::string rank;
  int kills = 0;
  std::string err;
};

// One run of the client in `folder`: into the game scene, `taps` taps, and
// long enough for two reports and the smoothed rank to settle.
Played play(const fs::path& folder, const std::string& status_url, int tap_count) {
  const ClientSetup setup{"ad_simulated_fill_rate = 0.0\n", "data"};
  ClientProcess client(folder, "wait-scene gamescene 30\nwait 0.5\n" + goblin_taps(tap_count) + "wait 7\n", status_url, {},
                       setup);
  const ClientRun run = client.finish(90s);
  Played played;
  played.err = run.err;
  EXPECT_EQ(run.status, 0) << run.err;
  for (const json& e : run.trace) {
    if (e.is_discarded()) continue;
    if (e["event"] == "native" && e["call"] == "network_init") played.guid = e["args"][1];
    if (e["event"] == "sound" && e["name"] == "SmashSoundObject") ++played.kills;
    if (e["event"] == "text" && e["path"] == kTotalText) played.total = e["value"];
    if (e["event"] == "text" && e["path"] == kRankText) played.rank = e["value"];
  }
  return played;
}

int stored_players(const fs::path& world) {
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(world.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM players", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW) {
      count = sqlite3_column_int(q, 0);
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return count;
}

TEST(StoreRecovery, TotalAndRankAreKeptThroughARestore) {
  testing::TempFolder folder("e2e-restore");
  ASSERT_FALSE(folder.path().empty());
  const fs::path restored = folder.path() / "restored";
  const fs::path leader = folder.path() / "leader";
  store_returning_player(restored / "data", "Aki");
  store_returning_player(leader / "data", "Ren");
  ServerProcess server(folder.path(), folder.path() / "world");
  ASSERT_FALSE(server.status_url().empty()) << server.error();

  const Played before = play(restored, server.status_url(), 3);
  ASSERT_GT(before.kills, 0) << before.err;
  const Played lead = play(leader, server.status_url(), 12);
  ASSERT_GT(lead.kills, before.kills) << "the other player leads";

  // The file cut short, as a full disk or a lost write leaves it.
  const fs::path store = restored / "data" / "prefs.sqlite3";
  fs::resize_file(store, 4096);
  const Played after = play(restored, server.status_url(), 0);
  EXPECT_NE(after.err.find("restored from its recovery copy"), std::string::npos) << after.err;
  EXPECT_EQ(after.guid, before.guid);
  EXPECT_EQ(after.total, std::to_string(before.kills));
  EXPECT_EQ(after.rank, "2") << "behind the leader, not a new player at the bottom";

  bool moved_aside = false;
  for (const auto& entry : fs::directory_iterator(restored / "data")) {
    moved_aside = moved_aside || entry.path().filename().string().starts_with("prefs.sqlite3.damaged-");
  }
  EXPECT_TRUE(moved_aside) << "the damaged file is kept";
  ASSERT_EQ(server.stop(SIGTERM), 0) << server.log();
  EXPECT_EQ(stored_players(folder.path() / "world" / "world.sqlite3"), 2);
}

}  // namespace
}  // namespace poromina::e2e
