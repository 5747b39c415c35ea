// The game in its window, on SDL's dummy video driver against poromina-server:
// each scene drawn and captured, and the captures read back. A screen taller
// than 9:16 shows the background camera's colour in bars above and below the
// world; the world shows the map and goblins; the population panel sits at
// the top; Japanese texts are drawn; a tap on the ranking button opens its
// panel. The captures are kept in the build folder (screenshots/) for the README.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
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

// 540 x 1200 is taller than 9:16: the world is 540 x 960 in the middle,
// with 120-pixel bars above and below.
constexpr int kWidth = 540;
constexpr int kHeight = 1200;
constexpr int kBar = 120;

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

class Capture {
 public:
  explicit Capture(const fs::path& file) {
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    if (loaded == nullptr) return;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    if (rgba == nullptr) return;
    width_ = rgba->w;
    height_ = rgba->h;
    pixels_.resize(static_cast<std::size_t>(width_ * height_) * 4U);
    for (int y = 0; y < height_; ++y) {
      std::memcpy(&pixels_[static_cast<std::size_t>(y * width_) * 4U],
                  static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch, static_cast<std::size_t>(width_) * 4U);
    }
    SDL_FreeSurface(rgba);
  }
  int width() const { return width_; }
  int height() const { return height_; }
  // Rows from the top.
  Rgb at(int x, int y) const {
    const std::size_t i = static_cast<std::size_t>(y * width_ + x) * 4U;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
  }
  template <class Pred>
  int count(int x0, int y0, int x1, int y1, Pred pred) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += pred(at(x, y)) ? 1 : 0;
    }
    return n;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// Canvas units to screen pixels on this screen (a 720 x 1280 reference,
// width and height weighed alike), and a canvas point to a capture's pixel.
double canvas_factor() { return std::min(kWidth / 720.0, kHeight / 1280.0); }
int screen_x(double canvas_x) { return static_cast<int>(kWidth / 2.0 + canvas_x * canvas_factor()); }
int screen_row(double canvas_y) { return static_cast<int>(kHeight / 2.0 - canvas_y * canvas_factor()); }

bool is_black(const Rgb& c) { return c.r == 0 && c.g == 0 && c.b == 0; }
// The inside of a goblin's ear: no other picture has this pink.
bool is_ear_pink(const Rgb& c) {
  return std::abs(c.r - 230) < 14 && std::abs(c.g - 150) < 14 && std::abs(c.b - 150) < 14;
}
bool is_dark_text(const Rgb& c) { return c.r < 90 && c.g < 90 && c.b < 90; }

bool spawned(const std::vector<json>& trace, const std::string& name) {
  for (const json& e : trace) {
    if (!e.is_discarded() && e["event"] == "spawn" && e["name"] == name) return true;
  }
  return false;
}

// A player who has seen the tutorial but not yet chosen a name, so the
// start scene shows its first-run questions and the game opens clear.
bool store_pref(const fs::path& data_dir, const std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> argv{POROMINA_PREFS_EXE, "--data-dir", data_dir.string(), "set"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto child = ChildProcess::spawn(argv, data_dir / "prefs.out", data_dir / "prefs.err", error);
  return child && child->wait_for(10s) == 0;
}

bool store_tutorial_done(const fs::path& data_dir, std::string* error) {
  for (const char* key : {"tutorial1", "tutorial8", "tutorial9"}) {
    if (!store_pref(data_dir, {key, "1"}, error)) return false;
  }
  return true;
}

// The start scene's first-run questions: a nickname, Japan, Tokyo.
constexpr const char* kFirstRun =
    "type inputfield1 ミナ\nclick button1\nselect dropdown2 1\nclick button2\nselect dropdown3 13\nclick button3\n";

class WindowScenes : public ::testing::Test {
 protected:
  void SetUp() override {
    // No display is needed: SDL draws into memory, sound goes nowhere.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_FALSE(folder.path().empty());
    fs::create_directories(data);
    std::string error;
    ASSERT_TRUE(store_tutorial_done(data, &error)) << error;
  }

  // The client in its window on the server; its captures land in the data folder.
  int play(const std::string& script, const std::string& status_url, const std::string& config = "") {
    std::ofstream(folder.path() / "script.txt") << script;
    std::ofstream(folder.path() / "config.toml") << config;
    const std::vector<std::string> argv{
        POROMINA_EXE, "--software", "--lang", "ja", "--seed", "7", "--screen",
        std::to_string(kWidth) + "x" + std::to_string(kHeight), "--data-dir", data.string(), "--config",
        (folder.path() / "config.toml").string(), "--script", (folder.path() / "script.txt").string(), "--trace",
        (folder.path() / "trace.jsonl").string(), "--status-url", status_url};
    std::string error;
    auto child = ChildProcess::spawn(argv, folder.path() / "client.out", folder.path() / "client.err", &error);
    if (!child) {
      ADD_FAILURE() << error;
      return -1;
    }
    return child->wait_for(90s).value_or(-1);
  }

  // Kept for the README's screenshots.
  void keep(const std::string& file) {
    const fs::path shots = fs::path(POROMINA_SCREENSHOT_DIR);
    fs::create_directories(shots);
    std::error_code ec;
    fs::copy_file(data / file, shots / file, fs::copy_options::overwrite_existing, ec);
  }

  testing::TempFolder folder{"window-scenes"};
  fs::path data = folder.path() / "data";
};

TEST_F(WindowScenes, StartAndGameScenesAreDrawnAndTheRankingButtonOpensItsPanel) {
  std::ofstream(folder.path() / "server.toml") << "[world]\npopulation = 100000\n";
  ServerProcess server(folder.path(), folder.path() / "world", {"--config", (folder.path() / "server.toml").string()});
  ASSERT_FALSE(server.status_url().empty()) << server.error();

  const std::string script =
      std::string("wait 0.5\ncapture start.png\nwait 0.2\n") + kFirstRun +
      "wait-scene gamescene 30\nwait 1.5\ncapture game.png\nwait 0.2\n"
      "tap-object ButtonCrown\nwait 0.5\ncapture ranking.png\nwait 0.2\n";
  ASSERT_EQ(play(script, server.status_url()), 0) << read_file(folder.path() / "client.err");

  const Capture start(data / "start.png");
  ASSERT_EQ(start.width(), kWidth);
  ASSERT_EQ(start.height(), kHeight);
  // "ニックネームを入力してください": the question's line holds dark glyph strokes.
  const int question = start.count(screen_x(-280), screen_row(190), screen_x(280), screen_row(130), is_dark_text);
  EXPECT_GT(question, 400) << "the Japanese question is drawn";

  const Capture game(data / "game.png");
  ASSERT_EQ(game.height(), kHeight);
  // The top rows of the upper bar and the bottom rows of the lower bar lie
  // outside every UI element: nothing but the bar's colour there.
  const int bar_pixels = kWidth * 30 * 2;
  const int black = game.count(0, 0, kWidth, 30, is_black) + game.count(0, kHeight - 30, kWidth, kHeight, is_black);
  EXPECT_EQ(black, bar_pixels) << "letterbox bars in the background camera's colour";
  // Just inside the world, at the left edge below the top panels, the map shows.
  EXPECT_FALSE(is_black(game.at(6, kBar + 260)));
  EXPECT_FALSE(is_black(game.at(6, kHeight - kBar - 260)));
  const int ears = game.count(0, kBar, kWidth, kHeight - kBar, is_ear_pink);
  EXPECT_GT(ears, 200) << "goblins walk on the map";
  // The population panel's dark blue at its place at the top.
  const Rgb panel = game.at(screen_x(-300), screen_row(560));
  EXPECT_GT(panel.b, panel.g) << panel.r << "," << panel.g << "," << panel.b;
  EXPECT_GT(panel.b, panel.r);

  const auto trace = testing::read_trace(folder.path() / "trace.jsonl");
  EXPECT_TRUE(spawned(trace, "PanelRanking")) << "the tap on the ranking button opened its panel";
  keep("start.png");
  keep("game.png");
  keep("ranking.png");
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.log();
}

TEST_F(WindowScenes, TheEndSceneIsDrawnWhenThePlayersKillsEndTheLap) {
  // Three goblins in the first lap: the player's taps end it.
  std::string populations = "3";
  for (int lap = 2; lap <= 9; ++lap) populations += ", 100000";
  std::ofstream(folder.path() / "server.toml") << "[world]\npopulation = [" + populations + "]\n";
  ServerProcess server(folder.path(), folder.path() / "world", {"--config", (folder.path() / "server.toml").string()});
  ASSERT_FALSE(server.status_url().empty()) << server.error();

  std::string script =
      "wait 0.5\ntype inputfield1 ミナ\nclick button1\nselect dropdown2 1\nclick button2\n"
      "select dropdown3 13\nclick button3\nwait-scene gamescene 30\nwait 1\n";
  for (int i = 0; i < 3; ++i) script += "tap-object Goblin\nwait 0.3\n";
  script += "wait-scene endscene 20\nwait 3\ncapture end.png\nwait 0.2\n";
  ASSERT_EQ(play(script, server.status_url()), 0) << read_file(folder.path() / "client.err");

  const Capture end(data / "end.png");
  ASSERT_EQ(end.height(), kHeight);
  const int bar_pixels = kWidth * 30 * 2;
  const int black = end.count(0, 0, kWidth, 30, is_black) + end.count(0, kHeight - 30, kWidth, kHeight, is_black);
  EXPECT_EQ(black, bar_pixels) << "the end scene's camera keeps the bars too";
  EXPECT_FALSE(is_black(end.at(kWidth / 2, kBar + 10))) << "the map is drawn";
  keep("end.png");
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.log();
}

// A first kill opens the tour; each page is pressed on. Then the chat is
// switched ON and a line sent, and the god button (max_gauge 5: its draw is
// from 1 to 1) offers the video, which is shown over everything.
TEST_F(WindowScenes, TutorialChatAndVideoScreensAreDrawn) {
  std::string error;
  // A returning player (a new one starts with the gauge nearly full) on the tour.
  const std::vector<std::vector<std::string>> player{{"tutorial8", "0"},
                                                     {"name", "ミナ", "--type", "string"},
                                                     {"prefecture", "13"},
                                                     {"country", "1"},
                                                     {"update_version11_flag", "1", "--masked"},
                                                     {"guid", "33333333-4444-4555-8666-777777777778", "--masked", "--type", "string"},
                                                     {"gauge", "0", "--masked"}};
  for (const auto& args : player) ASSERT_TRUE(store_pref(data, args, &error)) << error;
  std::ofstream(folder.path() / "server.toml") << "[world]\npopulation = 123456789\n";
  ServerProcess server(folder.path(), folder.path() / "world", {"--config", (folder.path() / "server.toml").string()});
  ASSERT_FALSE(server.status_url().empty()) << server.error();

  std::string script = "wait-scene gamescene 30\nwait 1\ntap-object Goblin\nwait 2.5\n";
  script += "capture tutorial2.png\nwait 1\nclick Canvas/PanelTutorial2/Button\nwait 0.3\n";
  for (const char* page : {"3", "4", "5", "6", "6-2", "7", "8"}) {
    script += std::string("capture tutorial") + page + ".png\nwait 0.2\nclick Canvas/PanelTutorial" + page + "/Button\nwait 0.3\n";
  }
  script +=
      "click ButtonChat\nwait 0.3\ntype InputChat みなさん、こんにちは！ゴブリン退治をがんばりましょう\nclick ButtonSend\nwait 2\n"
      "type InputChat とても長いメッセージを入力しても入力欄の中で最後の文字が見えます\nwait 1.2\ncapture chat.png\nwait 0.2\n"
      "click ButtonChat\nwait 0.3\ntap-object Goblin\nwait 4\ncapture god_button.png\nwait 0.2\n"
      "click button_god\nwait 0.3\ncapture video_offer.png\nwait 0.2\nclick Canvas/PanelGod/ButtonYes\nwait 1\n"
      "capture video.png\nwait 0.2\nclick SimulatedVideoClose\nwait 0.5\n";
  const std::string config = "max_gauge = 5\nad_simulated_load_seconds = 0.0\nad_simulated_video_seconds = 5.0\n";
  ASSERT_EQ(play(script, server.status_url(), config), 0) << read_file(folder.path() / "client.err");

  const auto trace = testing::read_trace(folder.path() / "trace.jsonl");
  for (const char* panel : {"PanelTutorial3", "PanelTutorial8", "PanelGod"}) EXPECT_TRUE(spawned(trace, panel)) << panel;
  for (const char* shot : {"tutorial2.png", "tutorial3.png", "tutorial4.png", "tutorial5.png", "tutorial6.png",
                           "tutorial6-2.png", "tutorial7.png", "tutorial8.png", "chat.png", "god_button.png",
                           "video_offer.png", "video.png"}) {
    const Capture c(data / shot);
    EXPECT_EQ(c.height(), kHeight) << shot;
    keep(shot);
  }
  // The video covers the whole game picture: its close button's corner
  // shows the button's orange, not the score panel's navy.
  const Capture video(data / "video.png");
  const Rgb close = video.at(screen_x(280), screen_row(555));
  EXPECT_GT(close.r, close.b) << close.r << "," << close.g << "," << close.b;
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.log();
}

}  // namespace
}  // namespace poromina::e2e
