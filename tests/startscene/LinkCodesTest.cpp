// What the server link reports into the start scene, and the notice panels.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "linkwell/scripted/ScriptedLink.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Text.h"
#include "serverlink/GameServerScript.h"
#include "tests/startscene/StartSceneRig.h"

namespace poromina::testing {
namespace {

using engine::SystemLanguage;
using linkwell::scripted::ScriptedLink;

// Values the tests queue as answers of the scripted link's info call. The scene reacts to the bare
// number, so these must match what the client's own code compares against.
constexpr int kCannotConnect = 11;
constexpr int kSocketSet = 12;
constexpr int kDisconnected = 13;
constexpr int kAuthenticationCompletion = 100;
constexpr int kRequireUpdate = 101;
constexpr int kServerFull = 103;

// A returning player whose status fetch has started the link.
class Connected : public ::testing::Test {
 protected:
  // The answer must be set before any frame runs, because the scene fetches it on its way to the
  // link. Waiting for the first network start means the codes a test feeds afterwards meet a link
  // that is already running.
  void SetUp() override {
    // A first line of 0 lets the scene go on to connect; the notice test below serves 1 and gets
    // the maintenance panel instead.
    server.serve(200, "0\n127.0.0.1\n7000\n");
    RigOptions options;
    options.player = StoredPlayer{"Taro", 14, 1};
    options.status_url = server.url();
    rig = std::make_unique<StartSceneRig>(options);
    ASSERT_TRUE(rig->run_until([&] { return rig->network_starts() > 0; }));
  }

  // Queues all codes first, then runs one frame for each and one more for what the last sets off:
  // two codes give three frames.
  void feed(const std::vector<int>& codes) {
    for (int code : codes) ScriptedLink::instance().queue_info(code);
    rig->step(static_cast<int>(codes.size()) + 1);
  }

  // Declared before the rig, so it is destroyed after it and the rig's HTTP client never outlives
  // the server it fetches from.
  StatusServer server;
  // Held by pointer because its options need the server's URL first, and because the table test
  // drops and rebuilds it between cases.
  std::unique_ptr<StartSceneRig> rig;
};

// Each case runs on a rig of its own, while the status server and the single ScriptedLink instance
// are shared. The one case that expects messages stands last, so no earlier case adds to its list.
TEST_F(Connected, CodesShowPanelsOrLeadToTheGameScene) {
  struct Case {
    const char* name;
    std::vector<int> codes;
    std::vector<std::string> panels;
    const char* scene;
    std::vector<std::string> sent;
    CONNECTION_STATUS link_after;
  } cases[] = {
      {"cannot_connect", {kSocketSet, kCannotConnect}, {"PanelCannotConnect(Clone)"}, "startscene", {},
       CONNECTION_STATUS::UNCONNECTION},
      {"require_update", {kRequireUpdate}, {"PanelRequireUpdate(Clone)"}, "startscene", {},
       CONNECTION_STATUS::REQUEST_SESSION},
      {"server_full", {kServerFull, kServerFull}, {"PanelServerFull(Clone)", "PanelServerFull(Clone)"}, "startscene",
       {}, CONNECTION_STATUS::REQUEST_SESSION},
      // Prefecture and country, then the game scene's first requests: information, population, login count, chat.
      {"authenticated", {kSocketSet, kAuthenticationCompletion}, {}, "gamescene",
       {"65000e00", "66000100", "6400", "6700", "6d00", "6e00"}, CONNECTION_STATUS::AUTHENTICATED},
  };
  for (const Case& c : cases) {
    if (!rig) SetUp();  // the first case uses the fixture's own
    feed(c.codes);
    EXPECT_EQ(rig->engine.scene_name(), c.scene) << c.name;
    // Panels are compared only while the start scene is up; for the authenticated case the scene
    // name and the messages are the proof.
    if (rig->engine.scene_name() == "startscene") {
      EXPECT_EQ(rig->panels(), c.panels) << c.name;
    }
    // The whole list is compared in order, so an extra message fails too. Numbers go low byte
    // first: the stored prefecture 14 is 0x0e and gives "65000e00", and country 1 gives
    // "66000100".
    std::vector<std::string> sent;
    for (const auto& message : ScriptedLink::instance().sent()) sent.push_back(engine::Trace::hex(message));
    EXPECT_EQ(sent, c.sent) << c.name;
    EXPECT_EQ(rig->session().game_server->cstatus, c.link_after) << c.name;
    // Leaves the pointer null, which is what makes the next pass call SetUp again.
    rig.reset();
  }
}

TEST_F(Connected, UpdateButtonOpensTheStoreAndClosesOnlyThePanel) {
  feed({kRequireUpdate});
  engine::GameObject* button = rig->engine.find("Canvas/PanelRequireUpdate(Clone)/Button");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->get_component<engine::Button>()->click());
  // Long enough for a reconnect or a second fetch to show up, since the checks below are that
  // neither the scene nor the request count has moved.
  rig->step(120);
  EXPECT_EQ(rig->backend.opened_urls(), std::vector<std::string>{"https://store.example/poromina"});
  EXPECT_TRUE(rig->panels().empty());
  EXPECT_EQ(rig->engine.scene_name(), "startscene");
  EXPECT_TRUE(rig->shown("loading"));
  EXPECT_EQ(server.seen().size(), 1u) << "no new fetch";
}

TEST_F(Connected, UpdateButtonWithoutAStoreUrlOpensNothingAndSaysSo) {
  // Cleared after the scene has started, so the test passes only if the URL is looked up later and
  // not kept from the start.
  rig->settings.store_url.clear();
  feed({kRequireUpdate});
  engine::GameObject* button = rig->engine.find("Canvas/PanelRequireUpdate(Clone)/Button");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->get_component<engine::Button>()->click());
  rig->step(2);
  EXPECT_TRUE(rig->backend.opened_urls().empty());
  int lines = 0;
  for (const auto& e : rig->engine.trace().captured()) {
    // Adds 1 for a match and 0 otherwise; the text is read only on log events, as && stops at the
    // first false.
    lines += e["event"] == "log" && e["text"] == "no store page URL is set (store_url)";
  }
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(rig->panels().empty());
}

TEST_F(Connected, CannotConnectFromTheLinkRetriesTheWholeWay) {
  feed({kCannotConnect});
  engine::GameObject* button = rig->engine.find("Canvas/PanelCannotConnect(Clone)/Button");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->get_component<engine::Button>()->click());
  ASSERT_TRUE(rig->run_until([&] { return rig->network_starts() == 2; }));
  // SetUp's fetch and one more: the retry asks for the status file again before it starts the
  // link.
  EXPECT_EQ(server.seen().size(), 2u);
}

// Two windows of one player would take the session from each other for
// ever: the one the server replaced waits for the player.
TEST_F(Connected, AWindowReplacedElsewhereStaysOutUntilPlayHereIsPressed) {
  feed({kSocketSet, kAuthenticationCompletion});
  ASSERT_EQ(rig->engine.scene_name(), "gamescene");
  // The reason is set before the disconnect code is fed, so it is there when the code is handled.
  // Reason 3 leads to the waiting panel, while 4 in the next test lets the client reconnect.
  ScriptedLink::instance().set_server_bye(3);
  feed({kDisconnected});
  ASSERT_EQ(rig->engine.scene_name(), "startscene");
  EXPECT_EQ(rig->panels(), std::vector<std::string>{"PanelPlayHere(Clone)"});
  rig->step(600);  // ten seconds: a window that reconnects by itself would have
  // The one start is SetUp's own.
  EXPECT_EQ(rig->network_starts(), 1u);
  EXPECT_EQ(server.seen().size(), 1u) << "no status fetch either";
  EXPECT_FALSE(rig->shown("loading"));

  engine::GameObject* button = rig->engine.find("Canvas/PanelPlayHere(Clone)/Button");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->get_component<engine::Button>()->click());
  ASSERT_TRUE(rig->run_until([&] { return rig->network_starts() == 2; }));
  EXPECT_TRUE(rig->panels().empty());
  EXPECT_FALSE(rig->session().replaced_elsewhere);
}

// A link ended another way goes back and connects by itself, as before.
TEST_F(Connected, AWindowWhoseLinkDroppedConnectsAgainByItself) {
  feed({kSocketSet, kAuthenticationCompletion});
  ScriptedLink::instance().set_server_bye(4);  // server stopping
  feed({kDisconnected});
  ASSERT_TRUE(rig->run_until([&] { return rig->network_starts() == 2; }));
  EXPECT_TRUE(rig->panels().empty());
}

// Every panel at once: maintenance from the status file, the others as the link would report them.
TEST(NoticePanels, EnglishOnlyWhenTheSystemIsNotJapanese) {
  struct Expect {
    const char* panel;
    const char* text;
    bool has_button;
    const char* english_button;  // nullptr: the template's label stays in both languages
  };
  const Expect panels[] = {
      {"PanelOnMaintenance(Clone)", "It is currently server maintenance...", false, nullptr},
      {"PanelCannotConnect(Clone)", "Can not connect to the server...", true, "Retry"},
      {"PanelRequireUpdate(Clone)", "App update is required...", true, nullptr},
      {"PanelServerFull(Clone)", "Currently, the server is packed...", false, nullptr},
  };
  StatusServer server;
  server.serve(200, "1\n");
  for (SystemLanguage language : {SystemLanguage::Japanese, SystemLanguage::English}) {
    const bool english = language == SystemLanguage::English;
    RigOptions options;
    options.language = language;
    options.player = StoredPlayer{"Taro", 14, 1};
    options.status_url = server.url();
    StartSceneRig rig(options);
    // Only the maintenance panel comes from the server's answer; the other three are then called
    // directly, so all four stand under the canvas together.
    ASSERT_TRUE(rig.run_until([&] { return !rig.panels().empty(); }));
    rig.scene().information_cannot_connect();
    rig.scene().information_require_update();
    rig.scene().information_server_full();
    rig.step();
    for (const Expect& p : panels) {
      const std::string root = std::string("Canvas/") + p.panel;
      ASSERT_TRUE(rig.shown(root)) << root;
      const std::string text = rig.text(root + "/Text");
      EXPECT_FALSE(text.empty()) << root;
      EXPECT_EQ(rig.shown(root + "/Button"), p.has_button) << root;
      if (p.has_button) {
        EXPECT_FALSE(rig.text(root + "/Button/Text").empty()) << root;
      }
      if (english) {
        EXPECT_EQ(text, p.text);
        if (p.english_button != nullptr) {
          EXPECT_EQ(rig.text(root + "/Button/Text"), p.english_button);
        } else {
          // Also asked for panels that have no button, where the answer must be false as well.
          EXPECT_FALSE(rig.text_set_by_code(root + "/Button/Text")) << root;
        }
      } else {
        // In Japanese the template's own text stays, so it must differ from the English one and
        // must not have been written by code.
        EXPECT_NE(text, p.text);
        EXPECT_FALSE(rig.text_set_by_code(root + "/Text")) << root;
        EXPECT_FALSE(rig.text_set_by_code(root + "/Button/Text")) << root;
      }
    }
  }
}

// The stored player cannot be read: the notice says why, and nothing goes
// on without the identity, neither the first-run questions nor a connection.
TEST(DamagedStore, TheNoticeSaysWhyAndNothingConnects) {
  for (const bool returning : {true, false}) {
    SCOPED_TRACE(returning ? "returning player" : "no settings readable");
    StatusServer server;
    server.serve(200, "0\n127.0.0.1\n7000\n");
    // The options carry only a pointer to it, so it is declared before the rig and outlives it.
    FakeKeeper keeper;
    keeper.reason = "the preference store cannot be read (file is not a database)";
    RigOptions options;
    options.language = SystemLanguage::English;
    options.status_url = server.url();
    options.keeper = &keeper;
    // Without a stored player the scene would normally ask the first-run questions, so both ways
    // onward are covered.
    if (returning) options.player = StoredPlayer{"Taro", 14, 1};
    StartSceneRig rig(options);
    // A fixed number of frames, because there is no event to wait for: the test is that nothing
    // happens.
    rig.step(120);
    EXPECT_EQ(rig.panels(), std::vector<std::string>{"PanelStoreDamaged(Clone)"});
    EXPECT_NE(rig.text("Canvas/PanelStoreDamaged(Clone)/Text").find("your saved progress cannot be read"),
              std::string::npos);
    EXPECT_EQ(rig.text("Canvas/PanelStoreDamaged(Clone)/Reason"), keeper.unreadable_reason());
    EXPECT_FALSE(rig.shown("text1")) << "no first-run questions";
    EXPECT_EQ(rig.network_starts(), 0U);
    EXPECT_TRUE(server.seen().empty()) << "not even the status file";
    EXPECT_TRUE(rig.session().guid.empty());
    EXPECT_EQ(keeper.save_points, 0) << "nothing to save";
  }
}

}  // namespace
}  // namespace poromina::testing
