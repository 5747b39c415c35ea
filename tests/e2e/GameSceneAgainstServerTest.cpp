// Two headless players in one world, against poromina-server run as its own
// process and against the server the first player's client embeds. The
// tapper's taps make smash sounds, raise its shown total and reach the
// server as one kill report a cycle with its prefecture and country; the
// watcher's shown population falls toward the server's, frame by frame; the
// tapper's last kills end the lap, and both load the end scene.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/ClientProcess.h"
#include "tests/e2e/ServerProcess.h"
#include "tests/support/ClientRun.h"
#include "tests/support/TempFolder.h"

namespace poromina::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr int kFirstLap = 30;
// Twice 20 taps: the first batch cannot end the lap, both together do even
// when a tap lands on a goblin that has just gone (the driver taps the first
// goblin it finds, and a loaded machine can stretch a batch past one goblin's
// fall). Kills beyond the lap carry into the next one.
constexpr int kTapsPerBatch = 20;

struct Player {
  std::string name;
  int prefecture;
  int country;
};

// A returning player who has been through the tutorial, so that the game
// scene opens with nothing in the way of the goblins.
bool store_player(const fs::path& data_dir, const Player& p, std::string* error) {
  const std::vector<std::vector<std::string>> sets{
      {"name", p.name, "--type", "string"}, {"prefecture", std::to_string(p.prefecture)},
      {"country", std::to_string(p.country)}, {"tutorial1", "1"}, {"tutorial8", "1"}, {"tutorial9", "1"}};
  for (const auto& args : sets) {
    std::vector<std::string> argv{POROMINA_PREFS_EXE, "--data-dir", data_dir.string(), "set"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = ChildProcess::spawn(argv, data_dir / "prefs.out", data_dir / "prefs.err", error);
    if (!child || child->wait_for(10s) != 0) {
      *error += "poromina-prefs set " + args[0] + " failed";
      return false;
    }
  }
  return true;
}

std::string server_config() {
  std::string populations = std::to_string(kFirstLap);
  for (int lap = 2; lap <= 9; ++lap) populations += ", 100000";
  return "[world]\npopulation = [" + populations + "]\n";
}

std::string taps(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "tap-object Goblin\nwait 0.02\n";
  return out;
}

// Both players' runs on the real clock: the link and the server take real time.
std::unique_ptr<ClientProcess> start_client(const fs::path& folder, const std::string& script,
                                            const std::string& status_url, std::string* error) {
  // The embedded server's events (its status URL) are read from the log. No
  // advert loads, so the god button never comes out over a goblin.
  const ClientSetup setup{"local_server_log = \"info\"\nad_simulated_fill_rate = 0.0\n", "data"};
  auto client = std::make_unique<ClientProcess>(folder, script, status_url, std::vector<std::string>{}, setup);
  if (client->started()) return client;
  *error = client->error();
  return nullptr;
}

std::vector<std::string> values_of(const std::vector<json>& trace, const std::string& event, const std::string& path) {
  std::vector<std::string> out;
  for (const json& e : trace) {
    if (e.is_discarded() || e["event"] != event) continue;
    if (event == "text" && e["path"] != path) continue;
    if (event == "sound" && e["name"] != path) continue;
    out.push_back(event == "text" ? e["value"].get<std::string>() : e.value("hex", std::string("sound")));
  }
  return out;
}

std::vector<std::string> kill_reports(const std::vector<json>& trace) {
  std::vector<std::string> out;
  for (const std::string& hex : values_of(trace, "send", "")) {
    if (hex.rfind("6800", 0) == 0) out.push_back(hex);
  }
  return out;
}

std::string le16_hex(int value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const int lo = value & 0xFF;
  const int hi = (value >> 8) & 0xFF;
  return {kDigits[lo >> 4], kDigits[lo & 15], kDigits[hi >> 4], kDigits[hi & 15]};
}

struct KillReport {
  int kills_since_last;  // smash sounds since the previous report
  std::string hex;
};

// Each kill report with the kills the trace shows before it.
std::vector<KillReport> kill_reports_with_kills(const std::vector<json>& trace, int* kills_after_last) {
  std::vector<KillReport> out;
  int pending = 0;
  for (const json& e : trace) {
    if (e.is_discarded()) continue;
    if (e["event"] == "sound" && e["name"] == "SmashSoundObject") ++pending;
    if (e["event"] == "send" && e["hex"].get<std::string>().rfind("6800", 0) == 0) {
      out.push_back({pending, e["hex"].get<std::string>()});
      pending = 0;
    }
  }
  *kills_after_last = pending;
  return out;
}

bool reached(const std::vector<json>& trace, const std::string& scene) {
  for (const json& e : trace) {
    if (!e.is_discarded() && e["event"] == "scene" && e["name"] == scene) return true;
  }
  return false;
}

// The shown population, as numbers, from the first report (0 before it) up to the end scene.
std::vector<long> shown_population(const std::vector<json>& trace) {
  std::vector<long> out;
  for (const json& e : trace) {
    if (e.is_discarded()) continue;
    if (e["event"] == "scene" && e["name"] == "endscene") break;
    if (e["event"] != "text" || e["path"] != "Canvas/PanelPopulation/TextPopulation") continue;
    std::string digits;
    for (char c : e["value"].get<std::string>()) {
      if (c >= '0' && c <= '9') digits += c;
    }
    const long value = std::stol(digits);
    if (value != 0 || !out.empty()) out.push_back(value);
  }
  return out;
}

// Each run takes real seconds of play, so the two servers are two tests that can run side by side.
void two_players(bool own_process) {
  {
    testing::TempFolder folder("e2e-game");
    ASSERT_FALSE(folder.path().empty());
    const fs::path watcher = folder.path() / "watcher";
    const fs::path tapper = folder.path() / "tapper";
    fs::create_directories(watcher / "data");
    fs::create_directories(tapper / "data");
    std::string error;
    ASSERT_TRUE(store_player(watcher / "data", {"Mika", 13, 1}, &error)) << error;
    ASSERT_TRUE(store_player(tapper / "data", {"Rui", 48, 12}, &error)) << error;
    std::ofstream(folder.path() / "server.toml") << server_config();
    const std::vector<std::string> config{"--config", (folder.path() / "server.toml").string()};

    std::unique_ptr<ServerProcess> server;
    std::string status_url;
    if (own_process) {
      server = std::make_unique<ServerProcess>(folder.path(), folder.path() / "world", config);
      status_url = server->status_url();
      ASSERT_FALSE(status_url.empty()) << server->error();
    } else {
      // The embedded server takes the world it finds: make one whose first lap is short.
      ServerProcess seed(folder.path(), watcher / "data" / "server", config);
      ASSERT_FALSE(seed.status_url().empty()) << seed.error();
      ASSERT_EQ(seed.stop(SIGTERM), 0) << seed.log();
    }

    // The watcher only looks; it ends well after the tapper.
    auto watching = start_client(watcher, "wait-scene gamescene 60\nwait-scene endscene 120\nwait 4\n", status_url,
                                 &error);
    ASSERT_TRUE(watching) << error;
    if (!own_process) {
      const auto url = wait_for_line(watcher / "client.err", "status: serving HTTP at ", 20s);
      ASSERT_TRUE(url) << read_file(watcher / "client.err");
      status_url = *url;
    }
    // The watcher's first figure is the whole lap only if it comes before the
    // tapper's first report: the tapper starts once the watcher shows it.
    const std::string full_lap =
        "\"path\":\"Canvas/PanelPopulation/TextPopulation\",\"value\":\"" + std::to_string(kFirstLap) + "\"";
    ASSERT_TRUE(wait_for_line(watcher / "trace.jsonl", full_lap, 60s)) << read_file(watcher / "client.err");
    // The first batch's report comes before the second batch, and two cycles
    // lie between them, so the watcher's 3 s poll always falls between the
    // first report and the lap's end, however the two clients' cycles line up.
    const std::string tapper_script = "wait-scene gamescene 60\nwait 0.3\n" + taps(kTapsPerBatch) + "wait 6.5\n" +
                                      taps(kTapsPerBatch) + "wait-scene endscene 60\nwait 0.5\n";
    auto tapping = start_client(tapper, tapper_script, status_url, &error);
    ASSERT_TRUE(tapping) << error;
    EXPECT_EQ(tapping->wait_for(150s), 0) << read_file(tapper / "client.err");
    EXPECT_EQ(watching->wait_for(150s), 0) << read_file(watcher / "client.err");

    const auto tapper_trace = testing::read_trace(tapper / "trace.jsonl");
    const auto watcher_trace = testing::read_trace(watcher / "trace.jsonl");
    const std::size_t kills = values_of(tapper_trace, "sound", "SmashSoundObject").size();
    EXPECT_GE(kills, static_cast<std::size_t>(kFirstLap));
    EXPECT_LE(kills, static_cast<std::size_t>(2 * kTapsPerBatch));
    const auto totals = values_of(tapper_trace, "text", "Canvas/PanelPopulation/ImageTotalPoint/TextValue");
    ASSERT_FALSE(totals.empty());
    EXPECT_EQ(totals.back(), std::to_string(kills));
    // One report a cycle with that cycle's kills, the tapper's prefecture 48 and country 12.
    int unreported = -1;
    const std::vector<KillReport> reports = kill_reports_with_kills(tapper_trace, &unreported);
    EXPECT_GE(reports.size(), 2u);
    for (const KillReport& r : reports) {
      EXPECT_GT(r.kills_since_last, 0) << r.hex;
      EXPECT_EQ(r.hex, "6800" + le16_hex(r.kills_since_last) + "3000" + "0c00");
    }
    EXPECT_EQ(unreported, 0);
    EXPECT_TRUE(reached(tapper_trace, "endscene"));

    // The watcher's count starts from the server's and falls a step at a time.
    const std::vector<long> shown = shown_population(watcher_trace);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), kFirstLap);
    EXPECT_GE(shown.size(), 5u);
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i], shown[i - 1] - 1) << i;
    EXPECT_TRUE(reached(watcher_trace, "endscene"));
    EXPECT_TRUE(kill_reports(watcher_trace).empty());

    if (server) {
      EXPECT_EQ(server->stop(SIGTERM), 0) << server->log();
    }
  }
}

TEST(GameSceneAgainstServer, AgainstTheServerProcess) { two_players(true); }

TEST(GameSceneAgainstServer, AgainstTheServerEmbeddedInTheWatchersClient) { two_players(false); }

}  // namespace
}  // namespace poromina::e2e
