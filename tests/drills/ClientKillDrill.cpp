// Drill: the client killed with SIGKILL at random moments while it writes
// its settings and plays. Each time, the preference database opens, and each
// key holds either its value from before the run or the one the run wrote.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "tests/drills/DrillClient.h"
#include "tests/drills/DrillServer.h"
#include "tests/support/TempFolder.h"

namespace poromina::drills {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kRuns = 12;

struct ToolResult {
  int status = -1;
  std::string out;
};

ToolResult prefs_tool(const fs::path& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv{POROMINA_PREFS_EXE, "--data-dir", (folder / "client").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string error;
  auto child = e2e::ChildProcess::spawn(argv, folder / "tool.out", folder / "tool.err", &error);
  if (!child) return {};
  ToolResult result;
  result.status = child->wait_for(20s).value_or(-1);
  result.out = e2e::read_file(folder / "tool.out") + e2e::read_file(folder / "tool.err");
  return result;
}

// KEY -> "TYPE<TAB>VALUE" for every entry of one store.
std::map<std::string, std::string> entries(const std::string& listing) {
  std::map<std::string, std::string> out;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return out;
}

struct Snapshot {
  bool opened = false;
  std::map<std::string, std::string> plain;
  std::map<std::string, std::string> masked;
};

Snapshot read_prefs(const fs::path& folder) {
  Snapshot s;
  const ToolResult plain = prefs_tool(folder, {"list"});
  const ToolResult masked = prefs_tool(folder, {"list", "--masked"});
  s.opened = plain.status == 0 && masked.status == 0;
  s.plain = entries(plain.out);
  s.masked = entries(masked.out);
  return s;
}

std::string value_or_absent(const std::map<std::string, std::string>& m, const std::string& key) {
  const auto found = m.find(key);
  return found == m.end() ? "(absent)" : found->second;
}

TEST(ClientKillDrill, PreferencesSurviveAKillAtAnyMoment) {
  testing::TempFolder folder("drill-kill");
  DrillServer server(folder.path());
  ASSERT_TRUE(server.start()) << server.error();
  {
    // A first, whole run makes the player.
    DrillClient first(folder.path(), std::string(kFirstRun) + "wait-scene gamescene 30\nwait 0.3\n",
                      server.status_url());
    ASSERT_EQ(first.wait_exit(40s), 0) << first.stderr_text();
  }
  int runs_with_new_name = 0;
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> around_writes(40, 160);
  std::uniform_int_distribution<int> in_play(160, 2500);
  for (int run = 1; run <= kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // Prefecture 0 sends the player through the settings again, which write
    // the name, the country and the prefecture.
    ASSERT_EQ(prefs_tool(folder.path(), {"set", "prefecture", "0"}).status, 0);
    const Snapshot before = read_prefs(folder.path());
    ASSERT_TRUE(before.opened);
    const std::string name = "Run" + std::to_string(run);
    const int prefecture = 1 + run % 47;
    const std::string script = "type inputfield1 " + name + "\nclick button1\nselect dropdown2 1\nclick button2\n" +
                               "select dropdown3 " + std::to_string(prefecture) +
                               "\nclick button3\nwait-scene gamescene 30\nwait 5\n";
    DrillClient client(folder.path(), script, server.status_url());
    ASSERT_TRUE(client.started()) << client.error();
    // The settings are written about 0.1 s after the start: half the kills
    // fall around then, the others later, in play.
    std::this_thread::sleep_for(std::chrono::milliseconds(run % 2 == 0 ? around_writes(random) : in_play(random)));
    client.kill_hard();

    const Snapshot after = read_prefs(folder.path());
    ASSERT_TRUE(after.opened) << "the preference database did not open after the kill";
    const std::map<std::string, std::string> written{
        {"name", "string\t" + name}, {"country", "int\t1"}, {"prefecture", "int\t" + std::to_string(prefecture)}};
    for (const auto& [key, old_value] : before.plain) {
      const std::string now = value_or_absent(after.plain, key);
      const auto found = written.find(key);
      const bool is_new = found != written.end() && now == found->second;
      EXPECT_TRUE(now == old_value || is_new) << key << ": was " << old_value << ", now " << now;
    }
    for (const auto& [key, now] : after.plain) {
      EXPECT_TRUE(before.plain.count(key) || written.count(key)) << "unexpected key " << key << " = " << now;
    }
    // The identity and the other masked values are written once and kept.
    EXPECT_EQ(after.masked, before.masked);
    runs_with_new_name += value_or_absent(after.plain, "name") == written.at("name") ? 1 : 0;
  }
  // Kills before and after the writes both happen, so both sides are tried.
  ::testing::Test::RecordProperty("runs_killed_after_the_name_was_written", runs_with_new_name);
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.log();
}

}  // namespace
}  // namespace poromina::drills
