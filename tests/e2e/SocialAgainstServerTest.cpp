// The social panels against poromina-server as a child process: the ranking
// panels fill with the server's real answers, a chat line goes round to a
// second client, and a shared screenshot is a real PNG.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/image/ImageCodec.h"
#include "tests/e2e/ClientProcess.h"
#include "tests/e2e/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace poromina::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempFolder;

// A new player in Japan (prefecture 13), straight to the game scene.
std::string first_run(const std::string& name) {
  return "type inputfield1 " + name + "\nclick button1\nselect dropdown2 1\nclick button2\n" +
         "select dropdown3 13\nclick button3\nwait-scene gamescene 30\n";
}

// Texts that were set on objects under `path_prefix`, in order.
std::vector<std::string> texts_under(const std::vector<json>& trace, const std::string& path_prefix) {
  std::vector<std::string> out;
  for (const json& e : trace) {
    if (e.is_discarded() || e["event"] != "text") continue;
    const std::string path = e["path"];
    if (path.starts_with(path_prefix)) out.push_back(path.substr(path_prefix.size()) + "=" + std::string(e["value"]));
  }
  return out;
}

bool has(const std::vector<std::string>& texts, const std::string& wanted) {
  return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

// The tutorial's first panel would hold every menu button shut; these players have seen it.
void skip_tutorial(const fs::path& data_dir) {
  for (const char* key : {"tutorial1", "tutorial8", "tutorial9"}) {
    const std::string command = std::string(POROMINA_PREFS_EXE) + " --data-dir '" + data_dir.string() + "' set " +
                                key + " 1 --type int > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
}

class SocialAgainstServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    server_ = std::make_unique<ServerProcess>(folder_.path(), folder_.path() / "world");
    ASSERT_FALSE(server_->status_url().empty()) << server_->error();
  }
  void TearDown() override {
    if (server_) server_->stop(SIGTERM);
  }

  // Runs the first-run set-up in `name`'s folder, then marks the tutorial as seen.
  fs::path new_player(const std::string& name) {
    const fs::path dir = folder_.path() / name;
    fs::create_directories(dir);
    const ClientRun run = run_client(dir, first_run(name) + "wait 0.5\n", server_->status_url());
    EXPECT_EQ(run.status, 0) << run.err;
    skip_tutorial(dir / "client");
    return dir;
  }

  TempFolder folder_{"e2e-social"};
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(SocialAgainstServer, RankingPanelsFillWithTheServersAnswers) {
  const fs::path dir = new_player("Taro");
  // Kills first, so that the player stands in the rankings with points.
  const std::string script =
      "wait-scene gamescene 30\nwait 1\ntap-object Goblin\nwait 0.2\ntap-object Goblin\nwait 3.5\n"
      "click ButtonCrown\nwait 1.5\nclick Canvas/PanelRanking/ButtonExit\n"
      "click ButtonPrefecture\nwait 1\nclick Canvas/PanelPrefecture/ButtonExit\n"
      "click ButtonCountry\nwait 1\nclick Canvas/PanelCountry/ButtonExit\nwait 0.3\n";
  const ClientRun run = run_client(dir, script, server_->status_url());
  ASSERT_EQ(run.status, 0) << run.err;

  const auto top = texts_under(run.trace, "Canvas/PanelRanking/ScrollTop/Content/RankingNode(Clone)/");
  EXPECT_TRUE(has(top, "TextName=Taro")) << ::testing::PrintToString(top);
  EXPECT_TRUE(has(top, "TextPoint=2 ")) << ::testing::PrintToString(top);
  const auto around = texts_under(run.trace, "Canvas/PanelRanking/ScrollPeripheral/Content/RankingNodePeripheral(Clone)/");
  EXPECT_TRUE(has(around, "TextRank=1.")) << ::testing::PrintToString(around);

  const auto prefecture = texts_under(run.trace, "Canvas/PanelPrefecture/");
  EXPECT_TRUE(has(prefecture, "TextPrefectureRank=1.")) << ::testing::PrintToString(prefecture);
  EXPECT_TRUE(has(prefecture, "TextPointNum=2 ")) << ::testing::PrintToString(prefecture);
  const auto country = texts_under(run.trace, "Canvas/PanelCountry/");
  EXPECT_TRUE(has(country, "TextCountryName=Japan")) << ::testing::PrintToString(country);
}

TEST_F(SocialAgainstServer, AChatLineReachesTheSenderAndASecondClient) {
  const fs::path taro = new_player("Taro");
  const fs::path hana = new_player("Hana");
  // Hana listens while Taro sends.
  ClientProcess listener(hana, "wait-scene gamescene 30\nwait 6\n", server_->status_url());
  const std::string send =
      "wait-scene gamescene 30\nwait 2\nclick ButtonChat\ntype InputChat hello-from-taro\nclick ButtonSend\nwait 2\n";
  const ClientRun sent = run_client(taro, send, server_->status_url());
  const ClientRun heard = listener.finish();
  ASSERT_EQ(sent.status, 0) << sent.err;
  ASSERT_EQ(heard.status, 0) << heard.err;
  const std::string entry = "Canvas/PanelChat/ScrollChat/Content/ChatNode/";
  EXPECT_TRUE(has(texts_under(sent.trace, entry), "Text2=hello-from-taro"))
      << ::testing::PrintToString(texts_under(sent.trace, "Canvas/PanelChat/"));
  const auto seen = texts_under(heard.trace, entry);
  EXPECT_TRUE(has(seen, "Text2=hello-from-taro")) << ::testing::PrintToString(seen);
  EXPECT_TRUE(has(seen, "Text1=Taro -- Rank 1") || has(seen, "Text1=Taro -- Rank 2")) << ::testing::PrintToString(seen);
}

TEST_F(SocialAgainstServer, ASharedScreenshotIsAPngThatDecodes) {
  const fs::path dir = new_player("Taro");
  // The capture takes what the machine needs: the run ends once the share sheet has opened.
  ClientProcess client(dir, "wait-scene gamescene 30\nwait 0.5\nclick ButtonShare\nwait 90\n", server_->status_url());
  ASSERT_TRUE(client.started()) << client.error();
  EXPECT_TRUE(wait_for_line(dir / "trace.jsonl", "\"event\":\"share\"", std::chrono::seconds(60)));
  client.send_signal(SIGTERM);
  const ClientRun run = client.finish();
  ASSERT_EQ(run.status, 0) << run.err;
  const auto share = std::find_if(run.trace.begin(), run.trace.end(),
                                  [](const json& e) { return !e.is_discarded() && e["event"] == "share"; });
  ASSERT_NE(share, run.trace.end());
  EXPECT_EQ((*share)["text"], "Poromina\nhttps://poromina.page.link/goblins");
  const fs::path image = std::string((*share)["image"]);
  EXPECT_EQ(image, dir / "client" / "Screenshot.png");
  std::ifstream in(image, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  EXPECT_TRUE(platform::decode_picture(bytes, &why)) << why;
}

}  // namespace
}  // namespace poromina::e2e
