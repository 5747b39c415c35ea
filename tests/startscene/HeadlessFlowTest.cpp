// The built client, headless, against the server it runs in-process: a new
// player answers the first-run questions and reaches the game scene.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace poromina::testing {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "startscene_run_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::vector<nlohmann::json> read_trace(const fs::path& file) {
  std::vector<nlohmann::json> events;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) events.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return events;
}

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
    const fs::path script = dir.path() / "script.txt";
    const fs::path trace = dir.path() / "trace.jsonl";
    const fs::path config = dir.path() / "config.toml";
    write(config, "");  // the defaults: no status URL, so the local server
    // Frames run back to back while the fetch and the link work in real
    // time, so the scene wait is long in frames and short in practice.
    write(script, "type inputfield1 Taro\nclick button1\n" + c.answers + "wait-scene gamescene 100000\n");
    const std::string command = std::string("'") + POROMINA_EXE + "' --headless --fast --lang en --data-dir " +
                                quoted(dir.path() / "data") + " --config " + quoted(config) + " --script " +
                                quoted(script) + " --trace " + quoted(trace) + " 2> " +
                                quoted(dir.path() / "stderr.txt");
    const int status = std::system(command.c_str());
    std::ifstream err(dir.path() / "stderr.txt");
    std::stringstream err_text;
    err_text << err.rdbuf();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << "\n" << err_text.str();

    std::vector<std::string> native_calls;
    std::vector<std::string> sent;
    bool reached_game = false;
    nlohmann::json last_info;  // the link's latest answer before the first send
    for (const auto& e : read_trace(trace)) {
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
