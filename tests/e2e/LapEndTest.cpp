// A lap ends on poromina-server while the headless client plays: the client
// kills the last goblins of a small first lap, the server starts lap 2, the
// end story plays tap by tap down the branch of one answer, the client stores
// lap 2, stops the link, comes back through the start scene and enters the
// game scene of the new lap on a new connection.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/ClientProcess.h"
#include "tests/e2e/ClientReadback.h"
#include "tests/e2e/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace poromina::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr int kDConnected = 13;

struct Answer {
  const char* button;
  std::vector<std::string> middle;
};

void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.button; }

class LapEnd : public ::testing::TestWithParam<Answer> {};

// Lap 1 holds three goblins, so three kills end it.
void write_small_first_lap(const fs::path& file) {
  std::ofstream(file) << "[world]\npopulation = [3, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, "
                         "1000000]\n";
}

std::string repeated(const std::string& lines, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += lines;
  return out;
}

std::string story_script(const char* button) {
  const std::string tap = "wait 1.1\ntap 540 960\n";
  return "wait-scene gamescene 30\nwait 1\n" + repeated("tap-object Goblin\nwait 0.1\n", 3) +
         "wait-scene endscene 30\n" + repeated(tap, 11) +  // the first line up to the panel
         "wait 0.3\nclick " + button + "\n" + repeated(tap, 4) +  // the branch up to the goblins' return
         "wait 1\n" + repeated(tap, 2) +                         // they are swept away; the last step
         "wait-scene startscene 15\nwait-scene gamescene 30\nwait 1\n";
}

// The scenes in the order they started.
std::vector<std::string> scenes(const std::vector<json>& trace) { return traced(trace, "scene", "", "", "name"); }

// The information codes after the client's first network_stop.
std::vector<int> codes_after_stop(const std::vector<json>& trace) {
  std::vector<int> codes;
  bool stopped = false;
  for (const json& e : trace) {
    if (e.is_discarded() || e.value("event", "") != "native") continue;
    if (e.value("call", "") == "network_stop") stopped = true;
    if (stopped && e.value("call", "") == "network_info") codes.push_back(e.value("result", 0));
  }
  return codes;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string line_at(const std::string& text, std::size_t at) {
  const std::size_t begin = text.rfind('\n', at);
  const std::size_t start = begin == std::string::npos ? 0 : begin + 1;
  return text.substr(start, text.find('\n', at) - start);
}

TEST_P(LapEnd, StoryPlaysToTheNewLapAndTheClientReconnects) {
  const Answer& answer = GetParam();
  testing::TempFolder folder("e2e-lap");
  ASSERT_FALSE(folder.path().empty());
  write_small_first_lap(folder.path() / "server.toml");
  ServerProcess server(folder.path(), folder.path() / "world", {"--config", (folder.path() / "server.toml").string()});
  ASSERT_FALSE(server.status_url().empty()) << server.error();

  // A returning player whose tutorial is done, so taps reach the goblins.
  const fs::path data = folder.path() / "client";
  fs::create_directories(data);
  for (const auto& set : std::vector<std::vector<std::string>>{{"set", "name", "Taro", "--type", "string"},
                                                               {"set", "prefecture", "13"},
                                                               {"set", "country", "1"},
                                                               {"set", "tutorial1", "1"},
                                                               {"set", "tutorial8", "1"},
                                                               {"set", "tutorial9", "1"}}) {
    ASSERT_TRUE(prefs_tool(data, set).has_value()) << set[1];
  }

  // 17 taps a second apart on the real clock, and two connections.
  const ClientRun run = ClientProcess(folder.path(), story_script(answer.button), server.status_url()).finish(90s);
  ASSERT_EQ(run.status, 0) << run.err << "\n" << server.log();

  EXPECT_EQ(scenes(run.trace),
            (std::vector<std::string>{"startscene", "gamescene", "endscene", "startscene", "gamescene"}));
  std::vector<std::string> lines{"ポロミナをすべて退治しました！",
                                 "みなさまのタップのおかげです！",
                                 "もうゴブリンはいません。",
                                 "この星に平和がおとずれました。",
                                 "。。。",
                                 "。。。。。",
                                 "どこからか声が聞こえる",
                                 "（クックック）",
                                 "（我は神）",
                                 "（全てのものを支配する存在）",
                                 "（おぬしに力を与えよう）",
                                 ""};
  lines.insert(lines.end(), answer.middle.begin(), answer.middle.end());
  lines.insert(lines.end(), {"。。。え！？", "", "うわああああああああ！！", ""});
  EXPECT_EQ(traced(run.trace, "text", "path", "Canvas/Text", "value"), lines);

  const std::vector<int> codes = codes_after_stop(run.trace);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), kDConnected) << "the stop is reported before the next connection's codes";
  EXPECT_EQ(prefs_tool(data, {"get", "lap", "--masked", "--type", "int"}), "2");

  ASSERT_EQ(server.stop(SIGTERM), 0) << server.log();
  const std::string log = server.log();
  EXPECT_EQ(count_of(log, "lap 2 started"), 1u) << log;
  // The story's stop ends the first connection before the same player comes back on a second.
  const auto first_closed = log.find("closing: peer said BYE 0");
  const auto second_opened = log.find("conn 2: opened");
  ASSERT_NE(first_closed, std::string::npos) << log;
  ASSERT_NE(second_opened, std::string::npos) << log;
  EXPECT_LT(first_closed, second_opened) << log;
  EXPECT_NE(line_at(log, first_closed).find("conn 1 "), std::string::npos) << log;
  EXPECT_EQ(count_of(log, "welcome, version 11"), 2u) << log;
}

INSTANTIATE_TEST_SUITE_P(
    EachAnswer, LapEnd,
    ::testing::Values(Answer{"ButtonYes", {"（神の力は、死を与えることもあれば）", "（生を与えることもある）"}},
                      Answer{"ButtonNo", {"（神の力無くば）", "（ゴブリンの増殖は止められまい）"}}),
    [](const ::testing::TestParamInfo<Answer>& answer) { return std::string(answer.param.button); });

}  // namespace
}  // namespace poromina::e2e
