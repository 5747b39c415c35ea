// A first-time player against poromina-server: the first-run answers, the
// welcome panel, a first kill, the whole tour of the screen, and then the god
// gauge filling with the next kill.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/e2e/ClientProcess.h"
#include "tests/e2e/ClientReadback.h"
#include "tests/e2e/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace poromina::e2e {
namespace {

namespace fs = std::filesystem;

// What a new installation starts with.
constexpr int kStartGauge = 1300;

std::string tour_script() {
  std::string s =
      "type inputfield1 Hana\nclick button1\nselect dropdown2 1\nclick button2\nselect dropdown3 13\nclick button3\n"
      "wait-scene gamescene 30\nwait 1.2\nclick Canvas/PanelTutorial1/Button\n"
      "wait 0.3\ntap-object Goblin\n"
      "wait 3\n";  // the fall, then panel 2 past its guard
  for (const char* panel : {"2", "3", "4", "5", "6", "6-2", "7", "8"}) {
    s += std::string("click Canvas/PanelTutorial") + panel + "/Button\nwait 0.1\n";
  }
  return s + "tap-object Goblin\nwait 0.5\n";
}

std::vector<std::string> tutorial_panels_spawned(const std::vector<nlohmann::json>& trace) {
  std::vector<std::string> out;
  for (const std::string& name : traced(trace, "spawn", "", "", "name")) {
    if (name.starts_with("PanelTutorial")) out.push_back(name);
  }
  return out;
}

TEST(TutorialTour, FirstTimePlayerWalksTheTourAndTheGaugeStartsToFill) {
  testing::TempFolder folder("e2e-tour");
  ASSERT_FALSE(folder.path().empty());
  ServerProcess server(folder.path(), folder.path() / "world");
  ASSERT_FALSE(server.status_url().empty()) << server.error();
  const fs::path data = folder.path() / "client";

  const ClientRun run = run_client(folder.path(), tour_script(), server.status_url());
  ASSERT_EQ(run.status, 0) << run.err << "\n" << server.log();

  EXPECT_EQ(tutorial_panels_spawned(run.trace),
            (std::vector<std::string>{"PanelTutorial1", "PanelTutorial2", "PanelTutorial3", "PanelTutorial4",
                                      "PanelTutorial5", "PanelTutorial6", "PanelTutorial6-2", "PanelTutorial7",
                                      "PanelTutorial8"}));
  const auto welcome = traced(run.trace, "text", "path", "Canvas/PanelTutorial1/Text", "value");
  ASSERT_EQ(welcome.size(), 1u);
  EXPECT_TRUE(welcome[0].starts_with("One day Goblin")) << welcome[0];
  for (const char* flag : {"tutorial1", "tutorial8"}) {
    EXPECT_EQ(prefs_tool(data, {"get", flag}), "1") << flag;
  }
  EXPECT_EQ(prefs_tool(data, {"get", "tutorial9"}), std::nullopt);
  // The first kill came before the tour's end; only the second one counts toward god mode.
  EXPECT_EQ(prefs_tool(data, {"get", "gauge", "--masked"}), std::to_string(kStartGauge + 1));
  ASSERT_EQ(server.stop(SIGTERM), 0) << server.log();
}

}  // namespace
}  // namespace poromina::e2e
