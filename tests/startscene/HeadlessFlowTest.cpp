// The built client, headless, against the server it runs in-process: a new
// player answers the first-run questions and reaches the game scene.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ClientRun.h"

namespace poromina::testing {
namespace {

struct RunCase {
  const char* name;
  std::string answers;  // script lines after the nickname
  const char* prefecture_sent;
  const char* country_sent;
};

TEST(HeadlessRun, NewPlayerReachesTheGameSceneOnTheLocalServer) {
  const RunCase cases[] = {
      {"japan_osaka", "select dropdown2 1\nclick button2\nselect dropdown3 28\nclick button3\n", "65001c00",
       "66000100"},
      {"brazil", "select dropdown2 12\nclick button2\n", "65003000", "66000c00"},
  };
  for (const RunCase& c : cases) {
    TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    // No settings: no status URL, so the local server. Frames run back to
    // back while the fetch and the link work in real time, so the scene wait
    // is long in frames and short in practice.
    const auto run =
        run_client(dir.path(), "type inputfield1 Taro\nclick button1\n" + c.answers + "wait-scene gamescene 100000\n");
    ASSERT_EQ(run.exit_status, 0) << c.name << "\n" << run.stderr_text;

    std::vector<std::string> native_calls;
    std::vector<std::string> sent;
    bool reached_game = false;
    nlohmann::json last_info;  // the link's latest answer before the first send
    for (const auto& e : run.trace) {
      ASSERT_FALSE(e.is_discarded()) << c.name;
      if (e["event"] == "native") native_calls.push_back(e["call"]);
      if (e["event"] == "native" && e["call"] == "network_info" && sent.empty()) last_info = e["result"];
      if (e["event"] == "send") sent.push_back(e["hex"]);
      if (e["event"] == "scene" && e["name"] == "gamescene") reached_game = true;
    }
    EXPECT_TRUE(reached_game) << c.name;
    EXPECT_EQ(last_info, 100) << c.name << ": the settings go out on authentication completion";
    const std::vector<std::string> first_calls{"network_init", "network_setname", "network_start", "network_info",
                                               "network_info", "network_send", "network_send"};
    ASSERT_GE(native_calls.size(), first_calls.size()) << c.name;
    EXPECT_EQ(std::vector<std::string>(native_calls.begin(), native_calls.begin() + 7), first_calls) << c.name;
    ASSERT_GE(sent.size(), 2u) << c.name;
    EXPECT_EQ(sent[0], c.prefecture_sent) << c.name;
    EXPECT_EQ(sent[1], c.country_sent) << c.name;
  }
}

}  // namespace
}  // namespace poromina::testing
