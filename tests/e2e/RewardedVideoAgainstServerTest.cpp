// The god gauge offer through the headless driver, against poromina-server
// run as its own process, with the simulated advert provider loading at
// once. With max_gauge 5 the god button's draw is from 1 to 1, so it comes
// out at the first kill once an advert is loaded; "Yes" on the offer shows
// the video, its countdown earns the reward, the close button ends it, and
// the gauge is then past its maximum: the next kill starts the god-mode
// tutorial or, once that was seen, the fade into god mode. The client runs
// on the real clock: the advert's events come from the provider's thread in
// real time, which a fast run's frames would outpace.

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

// The stored gauge; god_start stores 0.
std::optional<std::string> masked_gauge(const fs::path& data_dir) {
  std::string error;
  auto child = ChildProcess::spawn({POROMINA_PREFS_EXE, "--data-dir", data_dir.string(), "get", "gauge", "--masked"},
                                   data_dir / "get.out", data_dir / "get.err", &error);
  if (!child || child->wait_for(10s) != 0) return std::nullopt;
  std::string text = read_file(data_dir / "get.out");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string offer_script() {
  std::string s =
      "wait-scene gamescene 30\n"
      "wait 1\n"  // the advert has loaded
      "tap-object Goblin\n"
      "wait 5\n"  // the god button slides in: 67 frames, and it rests for 500
      "click button_god\n"
      "wait 0.2\n"
      "click Canvas/PanelGod/ButtonYes\n"
      "wait 3\n"  // the video's 2-second countdown
      "click SimulatedVideoClose\n"
      "wait 0.5\n"
      "tap-object Goblin\n"
      "wait 4\n";  // the fade takes 70 frames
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

struct OfferCase {
  const char* name;
  int tutorial9;
};

// One run of the offer on the real clock; the cases run one after the
// other, so that a loaded machine does not get several real-time players at once.
void run_offer(const OfferCase& c) {
  SCOPED_TRACE(c.name);
  testing::TempFolder folder("e2e-video");
  ASSERT_FALSE(folder.path().empty());
  const fs::path data = folder.path() / "data";
  fs::create_directories(data);
  std::string error;
  ASSERT_TRUE(store_player(data, c.tutorial9, &error)) << error;
  ServerProcess server(folder.path(), folder.path() / "world");
  ASSERT_FALSE(server.status_url().empty()) << server.error();

  std::ofstream(folder.path() / "script.txt") << offer_script();
  std::ofstream(folder.path() / "config.toml") << "max_gauge = " << kMaxGauge
                                               << "\nad_simulated_load_seconds = 0.0\nad_simulated_video_seconds = 2.0\n";
  auto client = ChildProcess::spawn(
      {POROMINA_EXE, "--headless", "--lang", "en", "--seed", "5", "--data-dir", data.string(), "--config",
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
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + static_cast<long>(expected.size())), expected);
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
  // One kill filled the gauge to 1 before the video; the very next kill
  // starts god mode, so the reward filled it past its maximum.
  const auto tutorial_panel = after_close([](const json& e) {
    return e["event"] == "spawn" && e["name"] == "PanelTutorial9";
  });
  const auto red_meter = after_close([](const json& e) {
    return e["event"] == "active" && e["path"] == "Canvas/GodMeterBackground/GodMeterRed" && e["value"] == true;
  });
  const auto god_music = after_close([](const json& e) { return e["event"] == "sound" && e["clip"] == "bgm2"; });
  if (c.tutorial9 == 0) {
    EXPECT_NE(tutorial_panel, -1) << "the god-mode tutorial comes first";
    EXPECT_EQ(god_music, -1);
  } else {
    EXPECT_EQ(tutorial_panel, -1);
    EXPECT_NE(red_meter, -1);
    EXPECT_NE(god_music, -1) << "the fade ends in god mode's music";
  }
  EXPECT_EQ(masked_gauge(data), "0");
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.log();
}

TEST(RewardedVideoOffer, RewardFillsTheGaugePastItsMaximumAndTheNextKillStartsGodMode) {
  for (const OfferCase& c : {OfferCase{"god-mode tutorial not seen yet", 0}, OfferCase{"tutorial seen", 1}}) {
    run_offer(c);
  }
}

}  // namespace
}  // namespace poromina::e2e
