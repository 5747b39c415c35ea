// The god gauge offer through the headless driver, against poromina-server
// run as its own process, with the simulated advert provider loading at
// once. With max_gauge 5 the god button's draw is from 1 to 1, so it comes
// out at the first kill once an advert is loaded; "Yes" on the offer shows
// the video, its countdown earns the reward, the close button ends it, and
// the gauge is then past its maximum: the next kill starts the god-mode
// tutorial or, once that was seen, the fade into god mode.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/ServerProcess.h"
#include "tests/support/ClientRun.h"
#include "tests/support/TempFolder.h"

namespace poromina::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr int kMaxGauge = 5;

bool prefs_set(const fs::path& data_dir, std::vector<std::string> args, std::string* error) {
  std::vector<std::string> argv{POROMINA_PREFS_EXE, "--data-dir", data_dir.string(), "set"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto child = ChildProcess::spawn(argv, data_dir / "prefs.out", data_dir / "prefs.err", error);
  if (child && child->wait_for(10s) == 0) return true;
  *error += "poromina-prefs set " + args[0] + " failed";
  return false;
}

// A returning player with an empty gauge, past the first tutorial pages.
bool store_player(const fs::path& data_dir, int tutorial9, std::string* error) {
  const std::vector<std::vector<std::string>> sets{
      {"name", "Vid", "--type", "string"},
      {"prefecture", "13"},
      {"country", "1"},
      {"tutorial1", "1"},
      {"tutorial8", "1"},
      {"tutorial9", std::to_string(tutorial9)},
      {"update_version11_flag", "1", "--masked"},
      {"guid", "33333333-4444-4555-8666-777777777777", "--masked", "--type", "string"},
      {"gauge", "0", "--masked"}};
  for (const auto& args : sets) {
    if (!prefs_set(data_dir, args, error)) return false;
  }
  return true;
}

std::optional<std::string> masked_gauge(const fs::path& data_dir) {
  std::string error;
  auto child = ChildProcess::spawn({POROMINA_PREFS_EXE, "--data-dir", data_dir.string(), "get", "gauge", "--masked"},
                                   data_dir / "get.out", data_dir / "get.err", &error);
  if (!child || child->wait_for(10s) != 0) return std::nullopt;
  std::string text = read_file(data_dir / "get.out");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string offer_script(bool kill_after) {
  std::string s =
      "wait-scene gamescene 3000\n"
      "wait 1\n"  // the advert has loaded
      "tap-object Goblin\n"
      "wait 2\n"  // the god button slides in
      "click button_god\n"
      "wait 0.2\n"
      "click Canvas/PanelGod/ButtonYes\n"
      "wait 2.5\n"  // the video's countdown
      "click SimulatedVideoClose\n"
      "wait 0.5\n";
  if (kill_after) s += "tap-object Goblin\nwait 2\n";
  return s;
}

std::vector<std::string> ad_steps(const std::vector<json>& trace) {
  std::vector<std::string> out;
  for (const json& e : trace) {
    if (!e.is_discarded() && e["event"] == "ad") out.push_back(e["what"]);
  }
  return out;
}

// The frame of the first event matching, or -1.
template <class Match>
long frame_of(const std::vector<json>& trace, Match match) {
  for (const json& e : trace) {
    if (!e.is_discarded() && match(e)) return e["frame"].get<long>();
  }
  return -1;
}

long frame_of_ad(const std::vector<json>& trace, const std::string& what) {
  return frame_of(trace, [&](const json& e) { return e["event"] == "ad" && e["what"] == what; });
}

enum class Ending { quit_after_video, god_tutorial, god_fade };

struct OfferCase {
  const char* name;
  int tutorial9;
  Ending ending;
};

class RewardedVideoOffer : public ::testing::TestWithParam<OfferCase> {};

TEST_P(RewardedVideoOffer, RewardFillsTheGaugePastItsMaximum) {
  const OfferCase& c = GetParam();
  testing::TempFolder folder("e2e-video");
  ASSERT_FALSE(folder.path().empty());
  const fs::path data = folder.path() / "data";
  fs::create_directories(data);
  std::string error;
  ASSERT_TRUE(store_player(data, c.tutorial9, &error)) << error;
  ServerProcess server(folder.path(), folder.path() / "world");
  ASSERT_FALSE(server.status_url().empty()) << server.error();

  std::ofstream(folder.path() / "script.txt") << offer_script(c.ending != Ending::quit_after_video);
  std::ofstream(folder.path() / "config.toml") << "max_gauge = " << kMaxGauge
                                               << "\nad_simulated_load_seconds = 0.0\nad_simulated_video_seconds = 2.0\n";
  auto client = ChildProcess::spawn(
      {POROMINA_EXE, "--headless", "--fast", "--lang", "en", "--seed", "5", "--data-dir", data.string(), "--config",
       (folder.path() / "config.toml").string(), "--status-url", server.status_url(), "--script",
       (folder.path() / "script.txt").string(), "--trace", (folder.path() / "trace.jsonl").string()},
      folder.path() / "client.out", folder.path() / "client.err", &error);
  ASSERT_TRUE(client) << error;
  ASSERT_EQ(client->wait_for(90s), 0) << read_file(folder.path() / "client.err");
  const auto trace = testing::read_trace(folder.path() / "trace.jsonl");

  // Loaded, offered, shown, rewarded, closed, and the next advert asked for.
  const std::vector<std::string> steps = ad_steps(trace);
  const std::vector<std::string> expected{"load", "loaded", "show", "reward", "closed", "load", "loaded"};
  ASSERT_GE(steps.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 7), expected);
  const long button_sound = frame_of(trace, [](const json& e) {
    return e["event"] == "sound" && e["name"] == "GodSoundObject";
  });
  const long offer = frame_of(trace, [](const json& e) { return e["event"] == "spawn" && e["name"] == "PanelGod"; });
  EXPECT_GT(button_sound, frame_of_ad(trace, "loaded")) << "the button comes out once an advert is loaded";
  EXPECT_GT(offer, button_sound);
  EXPECT_GT(frame_of_ad(trace, "show"), offer);
  EXPECT_NE(frame_of(trace, [](const json& e) { return e["event"] == "text" && e["value"] == "Reward earned"; }), -1);

  const long closed = frame_of_ad(trace, "closed");
  const auto after_close = [&](auto match) {
    return frame_of(trace, [&](const json& e) { return e["frame"].get<long>() > closed && match(e); });
  };
  switch (c.ending) {
    case Ending::quit_after_video:
      // One kill (gauge 1), then the reward: max_gauge + 1, stored when the app quits.
      EXPECT_EQ(masked_gauge(data), std::to_string(kMaxGauge + 1));
      break;
    case Ending::god_tutorial:
      EXPECT_NE(after_close([](const json& e) { return e["event"] == "spawn" && e["name"] == "PanelTutorial9"; }),
                -1);
      EXPECT_EQ(masked_gauge(data), "0") << "god_start empties the gauge";
      break;
    case Ending::god_fade:
      EXPECT_NE(after_close([](const json& e) {
                  return e["event"] == "active" && e["path"] == "Canvas/GodMeterBackground/GodMeterRed" &&
                         e["value"] == true;
                }),
                -1);
      EXPECT_NE(after_close([](const json& e) { return e["event"] == "sound" && e["clip"] == "bgm2"; }), -1)
          << "the fade ends in god mode's music";
      break;
  }
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.log();
}

INSTANTIATE_TEST_SUITE_P(Endings, RewardedVideoOffer,
                         ::testing::Values(OfferCase{"quit_after_the_video", 1, Ending::quit_after_video},
                                           OfferCase{"next_kill_shows_the_god_tutorial", 0, Ending::god_tutorial},
                                           OfferCase{"next_kill_fades_into_god_mode", 1, Ending::god_fade}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace poromina::e2e
