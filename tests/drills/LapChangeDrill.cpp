// Drill: a lap ends while many clients play. Each of them runs the end story
// (scripted taps) and comes back into the new lap on a new connection, and
// each stores the new lap.

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "tests/drills/DrillClient.h"
#include "tests/drills/DrillServer.h"
#include "tests/support/TempFolder.h"

namespace poromina::drills {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kPlayers = 4;

// Gives an empty string for zero or fewer times.
std::string repeated(const std::string& lines, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += lines;
  return out;
}

// Taps until the lap is gone, then the story down the yes branch, then the new lap.
std::string story_script() {
  const std::string tap = "wait 1.1\ntap 540 960\n";
  // Each player taps three goblins, so four players make 12 taps for the 4 kills that end lap 1,
  // which leaves room for taps that kill nothing. The end scene then takes 11 + 4 + 2 = 17 taps;
  // with the pauses around them that is 17 * 1.1 + 0.3 + 1 = 20 seconds of waiting, to be kept
  // well under the exit limit in the test.
  return "wait-scene gamescene 30\nwait 1\n" + repeated("tap-object Goblin\nwait 0.1\n", 3) +
         "wait-scene endscene 30\n" + repeated(tap, 11) + "wait 0.3\nclick ButtonYes\n" + repeated(tap, 4) +
         "wait 1\n" + repeated(tap, 2) + "wait-scene startscene 15\nwait-scene gamescene 30\nwait 1\n";
}

// Runs the tool to its end and returns what it printed. The result is nullopt when the tool cannot
// be started or does not exit with 0 within 10 seconds. A run that prints nothing still returns a
// value, an empty string, so a silent "set" counts as success. The folder must exist already,
// since the output files go there too.
std::optional<std::string> prefs_tool(const fs::path& data_dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv{POROMINA_PREFS_EXE, "--data-dir", data_dir.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string error;
  auto child = e2e::ChildProcess::spawn(argv, data_dir / "prefs.out", data_dir / "prefs.err", &error);
  if (!child || child->wait_for(10s) != 0) return std::nullopt;
  std::string out = e2e::read_file(data_dir / "prefs.out");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Keeps order and repeats, so a caller can compare a client's whole path.
std::vector<std::string> scenes(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const Event& e : events) {
    if (!e.is_discarded() && e.value("event", "") == "scene") out.push_back(e.value("name", ""));
  }
  return out;
}

TEST(LapChangeDrill, EveryPlayerRunsTheEndStoryAndComesBackIntoTheNewLap) {
  testing::TempFolder folder("drill-lap");
  // Lap 1 is over after a few kills, whoever makes them.
  DrillServer server(folder.path(), "[world]\npopulation = [4, 100000, 100000, 100000, 100000, 100000, 100000, "
                                    "100000, 100000]\n");
  ASSERT_TRUE(server.start()) << server.error();
  // Declared after the folder and the server, so a failed ASSERT that leaves the test early
  // destroys the clients before either.
  std::vector<std::unique_ptr<DrillClient>> clients;
  for (int i = 0; i < kPlayers; ++i) {
    const fs::path own = folder.path() / (std::string("player") + std::to_string(i));
    fs::create_directories(own / "client");
    // Stored before the client starts, because the script has no first-run steps and waits for the
    // game scene at once.
    for (const auto& set : std::vector<std::vector<std::string>>{{"set", "name", std::string("P") + std::to_string(i), "--type", "string"},
                                                                 {"set", "prefecture", std::to_string(1 + i)},
                                                                 {"set", "country", "1"},
                                                                 {"set", "tutorial1", "1"},
                                                                 {"set", "tutorial8", "1"},
                                                                 {"set", "tutorial9", "1"}}) {
      ASSERT_TRUE(prefs_tool(own / "client", set)) << set[1];
    }
    clients.push_back(std::make_unique<DrillClient>(own, story_script(), server.status_url()));
    ASSERT_TRUE(clients.back()->started()) << clients.back()->error();
  }
  // The clients run side by side, so waiting for them in turn only gives the later ones more time.
  for (int i = 0; i < kPlayers; ++i) {
    SCOPED_TRACE(std::string("player ") + std::to_string(i));
    DrillClient& c = *clients[static_cast<std::size_t>(i)];
    ASSERT_EQ(c.wait_exit(60s), 0) << c.stderr_text();
    // The match is exact: one more trip through the start scene, as after a lost link, fails it.
    EXPECT_EQ(scenes(c.events()),
              (std::vector<std::string>{"startscene", "gamescene", "endscene", "startscene", "gamescene"}));
    EXPECT_EQ(prefs_tool(folder.path() / (std::string("player") + std::to_string(i)) / "client",
                         {"get", "lap", "--masked", "--type", "int"}),
              "2");
  }
  ASSERT_EQ(server.stop(SIGTERM), 0) << server.log();
  const std::string log = server.log();
  EXPECT_NE(log.find("lap 2 started"), std::string::npos) << log;
  // Four players finish the lap together, yet it may change only once.
  EXPECT_EQ(log.find("lap 3 started"), std::string::npos) << log;
}

}  // namespace
}  // namespace poromina::drills
