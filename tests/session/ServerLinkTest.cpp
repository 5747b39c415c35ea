/*
 * Drives the server link object inside a stepped engine and checks how it answers what a scripted
 * link reports. A test starts a scene and the session, sets the connection status by hand where it
 * needs one, and queues info codes or messages on the link. The next step lets the server link
 * act. The test then reads the result from three places: the status fields, the calls and messages
 * the scripted link recorded, and the events captured in the engine's trace. Anything queued has
 * to be in place before the step that should consume it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/Scenes.h"
#include "serverlink/GameServerScript.h"
#include "tests/support/SessionFixture.h"

namespace poromina {
namespace {

using CS = CONNECTION_STATUS;
using SS = SCENE_STATUS;

// Both pointers stay null until start_in has run, so a test calls that first. They point at
// objects the engine runs, and are not to be used after engine.quit().
class ServerLink : public testing::SessionFixture {
 protected:
  // The app's scenes; a new player, so the start scene waits in the first-run
  // settings and does not connect by itself.
  void start_in(const char* scene) {
    // The scene is loaded by name, so the names are registered first.
    app::register_scenes(engine);
    engine.load_first_scene(scene);
    session = &start_session();
    server = session->game_server;
  }

  // Counts log events whose whole text equals the given one; a line that merely contains it does
  // not count.
  std::size_t log_lines(const std::string& text) const {
    std::size_t n = 0;
    for (const auto& e : events("log")) n += e["text"] == text ? 1u : 0u;
    return n;
  }

  SingletonScript* session = nullptr;
  GameServerScript* server = nullptr;
};

// One row of the table: a code arriving while the session is in a given scene, and what one step
// must leave behind.
struct CodeCase {
  int code;
  SS scene;
  // The status at the end of the step. It also decides whether the waiting message is received.
  CS after;
  bool back_to_start;  // sstatus TRANSITION and "startscene" loaded
  std::size_t sent;    // prefecture and country settings
  // How many network_stop calls the code itself causes, not the total on record.
  std::size_t stops;
  const char* panel;   // the notice panel that appears in the start scene
  bool lobby;          // "gamescene" loaded from the start scene
};

// GoogleTest finds this function through the namespace of CodeCase and uses it to name the row in
// a failure. Without it the parameter would be printed as raw bytes.
void PrintTo(const CodeCase& c, std::ostream* os) {
  *os << "code " << c.code << " in scene " << static_cast<int>(c.scene);
}

class CodeTable : public ServerLink, public ::testing::WithParamInterface<CodeCase> {};

// Each case starts with a connection under way and one message waiting: the
// state the code leaves decides whether that message is drained in the same frame.
TEST_P(CodeTable, ActsOnTheCodeByScene) {
  const CodeCase& c = GetParam();
  // Three of the four statuses run on "gamescene". TRANSITION and END_SCENE are then simply
  // written into sstatus below, so the rows test the reaction to the status value and not the way
  // a game reaches it.
  start_in(c.scene == SS::START_SCENE ? "startscene" : "gamescene");
  // An unconnected link is not polled, so without this status the queued code would stay unread.
  server->cstatus = CS::REQUEST_SESSION;
  session->sstatus = c.scene;
  const std::size_t stops_before = link().count_calls("network_stop");
  // Starting the scene leaves events of its own; cleared here, the spawn and scene counts below
  // belong to the code alone.
  engine.trace().clear_captured();
  link().queue_info(c.code);
  link().queue_message({0x63, 0x00});  // code 99: no receiver, dropped quietly
  step();

  EXPECT_EQ(server->cstatus, c.after);
  // These two statuses receive. A kSocket row goes from REQUEST_SESSION to IN_CONNECTION and so
  // shows one recv event in the same frame; a kHeartbeat row stays in REQUEST_SESSION and shows
  // none.
  const bool receiving = c.after == CS::IN_CONNECTION || c.after == CS::AUTHENTICATED;
  EXPECT_EQ(events("recv").size(), receiving ? 1u : 0u);
  EXPECT_EQ(link().sent().size(), c.sent);
  // Each message is a two-byte code, low byte first, and a two-byte value: 0x65 0x00 is 101 and
  // 0x66 0x00 is 102. The values are 0 because a new player has chosen neither setting. These
  // message codes are a different set from the info codes, where 101 is kUpdate.
  if (c.sent == 2) {
    EXPECT_EQ(link().sent()[0], (std::vector<std::uint8_t>{0x65, 0x00, 0x00, 0x00}));
    EXPECT_EQ(link().sent()[1], (std::vector<std::uint8_t>{0x66, 0x00, 0x00, 0x00}));
  }
  EXPECT_EQ(link().count_calls("network_stop") - stops_before, c.stops);
  const auto spawns = events("spawn");
  ASSERT_EQ(spawns.size(), c.panel != nullptr ? 1u : 0u);
  if (c.panel != nullptr) {
    EXPECT_EQ(spawns[0]["name"], c.panel);
  }
  const auto scenes = events("scene");
  if (c.back_to_start) {
    // Either status passes: the row does not fix whether the start scene has already taken over by
    // the end of the step.
    EXPECT_EQ(session->sstatus == SS::TRANSITION || session->sstatus == SS::START_SCENE, true);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["name"], "startscene");
  } else if (c.lobby) {
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["name"], "gamescene");
  } else {
    // With neither flag set, no scene may load and the session's status must stay as the row set
    // it.
    EXPECT_TRUE(scenes.empty());
    EXPECT_EQ(session->sstatus, c.scene);
  }
}

constexpr int kCannot = 11, kSocket = 12, kDown = 13, kHeartbeat = 14, kAuth = 100, kUpdate = 101, kFull = 103;
constexpr CS kReq = CS::REQUEST_SESSION, kIn = CS::IN_CONNECTION, kNone = CS::UNCONNECTION,
             kAuthd = CS::AUTHENTICATED;
constexpr const char* kNoPanel = nullptr;
// The spawned object's name is compared whole, so the suffix belongs to it.
constexpr const char* kCannotPanel = "PanelCannotConnect(Clone)";
constexpr const char* kUpdatePanel = "PanelRequireUpdate(Clone)";
constexpr const char* kFullPanel = "PanelServerFull(Clone)";

// Seven codes in four scenes make 28 rows, and four further rows hold codes that must change
// nothing. The scene matters in opposite ways: kCannot is ignored in TRANSITION and END_SCENE,
// while kDown is ignored in the start scene alone. kUpdate and kFull show their panels in the
// start scene and never touch the status.
INSTANTIATE_TEST_SUITE_P(
    EveryCodeInEveryScene, CodeTable,
    ::testing::Values(
        // code       scene             after   back   sent stops panel         lobby
        CodeCase{kCannot, SS::START_SCENE, kNone, false, 0, 0, kCannotPanel, false},
        CodeCase{kCannot, SS::GAME_SCENE, kNone, true, 0, 0, kNoPanel, false},
        CodeCase{kCannot, SS::TRANSITION, kReq, false, 0, 0, kNoPanel, false},
        CodeCase{kCannot, SS::END_SCENE, kReq, false, 0, 0, kNoPanel, false},
        CodeCase{kSocket, SS::START_SCENE, kIn, false, 0, 0, kNoPanel, false},
        CodeCase{kSocket, SS::GAME_SCENE, kIn, false, 0, 0, kNoPanel, false},
        CodeCase{kSocket, SS::TRANSITION, kIn, false, 0, 0, kNoPanel, false},
        CodeCase{kSocket, SS::END_SCENE, kIn, false, 0, 0, kNoPanel, false},
        CodeCase{kDown, SS::START_SCENE, kReq, false, 0, 0, kNoPanel, false},
        CodeCase{kDown, SS::GAME_SCENE, kNone, true, 0, 0, kNoPanel, false},
        CodeCase{kDown, SS::TRANSITION, kNone, true, 0, 0, kNoPanel, false},
        CodeCase{kDown, SS::END_SCENE, kNone, true, 0, 0, kNoPanel, false},
        CodeCase{kHeartbeat, SS::START_SCENE, kReq, false, 0, 1, kNoPanel, false},
        CodeCase{kHeartbeat, SS::GAME_SCENE, kReq, false, 0, 1, kNoPanel, false},
        CodeCase{kHeartbeat, SS::TRANSITION, kReq, false, 0, 1, kNoPanel, false},
        CodeCase{kHeartbeat, SS::END_SCENE, kReq, false, 0, 1, kNoPanel, false},
        CodeCase{kAuth, SS::START_SCENE, kAuthd, false, 2, 0, kNoPanel, true},
        CodeCase{kAuth, SS::GAME_SCENE, kAuthd, false, 2, 0, kNoPanel, false},
        CodeCase{kAuth, SS::TRANSITION, kAuthd, false, 2, 0, kNoPanel, false},
        CodeCase{kAuth, SS::END_SCENE, kAuthd, false, 2, 0, kNoPanel, false},
        CodeCase{kUpdate, SS::START_SCENE, kReq, false, 0, 0, kUpdatePanel, false},
        CodeCase{kUpdate, SS::GAME_SCENE, kReq, false, 0, 0, kNoPanel, false},
        CodeCase{kUpdate, SS::TRANSITION, kReq, false, 0, 0, kNoPanel, false},
        CodeCase{kUpdate, SS::END_SCENE, kReq, false, 0, 0, kNoPanel, false},
        CodeCase{kFull, SS::START_SCENE, kReq, false, 0, 0, kFullPanel, false},
        CodeCase{kFull, SS::GAME_SCENE, kReq, false, 0, 0, kNoPanel, false},
        CodeCase{kFull, SS::TRANSITION, kReq, false, 0, 0, kNoPanel, false},
        CodeCase{kFull, SS::END_SCENE, kReq, false, 0, 0, kNoPanel, false},
        CodeCase{10, SS::GAME_SCENE, kReq, false, 0, 0, kNoPanel, false},
        CodeCase{102, SS::START_SCENE, kReq, false, 0, 0, kNoPanel, false},
        CodeCase{0, SS::GAME_SCENE, kReq, false, 0, 0, kNoPanel, false},
        CodeCase{-7, SS::END_SCENE, kReq, false, 0, 0, kNoPanel, false}));

TEST_F(ServerLink, UnconnectedLinkIsNotPolled) {
  start_in("startscene");
  link().queue_info(kAuth);
  step(3);
  EXPECT_EQ(server->cstatus, CS::UNCONNECTION);
  // Asking the link directly gets the code back, so three frames passed without taking it.
  EXPECT_EQ(link().next_info(), kAuth) << "the code was never read";
}

TEST_F(ServerLink, OnlyTheFirstConnectionStartReachesTheLink) {
  start_in("startscene");
  EXPECT_TRUE(server->connection_start("127.0.0.1", "7000"));
  EXPECT_EQ(server->cstatus, CS::REQUEST_SESSION);
  // The refused call has another port, so the arguments checked below prove which of the two went
  // through.
  EXPECT_FALSE(server->connection_start("127.0.0.1", "7001"));
  ASSERT_EQ(link().count_calls("network_start"), 1u);
  for (const auto& call : link().calls()) {
    if (call.name == "network_start") {
      EXPECT_EQ(call.args, (std::vector<std::string>{"0", "127.0.0.1", "7000"}));
    }
  }
}

// The failure comes back as the return value, yet the status moves to REQUEST_SESSION all the
// same. A step without a code changes nothing; it takes the queued kCannot to return to
// UNCONNECTION.
TEST_F(ServerLink, AFailingStartStillWaitsForTheLinksVerdict) {
  start_in("startscene");
  link().set_start_result(false);
  EXPECT_FALSE(server->connection_start("nowhere.invalid", "7000"));
  EXPECT_EQ(server->cstatus, CS::REQUEST_SESSION);
  step();
  EXPECT_EQ(server->cstatus, CS::REQUEST_SESSION);
  link().queue_info(kCannot);
  step();
  EXPECT_EQ(server->cstatus, CS::UNCONNECTION);
}

TEST_F(ServerLink, DrainsEveryWaitingMessageInOneFrameAndLogsTheMalformed) {
  start_in("startscene");
  // Set by hand, since messages are drained only in a receiving status.
  server->cstatus = CS::AUTHENTICATED;
  engine.trace().clear_captured();
  link().queue_message({0x63, 0x00, 0xAA});  // code 99: not ours, dropped quietly
  link().queue_message({0x65});              // one byte: no complete code
  link().queue_message({0x6B, 0x00});        // code 107: not ours either
  step();
  // The one-byte message counts as received too; it fails afterwards, when its code is read, and
  // does not stop the message behind it from being drained.
  EXPECT_EQ(events("recv").size(), 3u);
  EXPECT_EQ(log_lines("Packet analysis error!! : By fernwick"), 1u);
  EXPECT_EQ(link().recv(nullptr, 0), 0) << "nothing left for the next frame";
}

TEST_F(ServerLink, StringsReachTheLinkAsWellFormedUtf8OrNull) {
  start_in("startscene");
  // 0xFF never occurs in UTF-8 and becomes one U+FFFD, the bytes EF BF BD. E3 81 is the start of a
  // three-byte character and becomes one U+FFFD as a whole, not one for each byte. A missing
  // string is recorded as "null", which keeps it apart from an empty one.
  struct Case {
    std::optional<std::string> text;
    const char* seen;
  } cases[] = {
      {"ゴブ", "ゴブ"},
      {std::string("Ta\xFFro"), "Ta\xEF\xBF\xBDro"},  // a stray byte
      {std::string("\xE3\x81"), "\xEF\xBF\xBD"},     // a cut sequence
      {std::nullopt, "null"},
  };
  for (const Case& c : cases) {
    // Forgets the calls of the start and of the previous case, so that exactly three remain to
    // compare.
    link().reset();
    SingletonScript::network_init(0, c.text, c.text, 11);
    SingletonScript::network_setname(0, c.text);
    SingletonScript::network_start(0, c.text, c.text);
    const auto calls = link().calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"0", c.seen, c.seen, "11"}));
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"0", c.seen}));
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{"0", c.seen, c.seen}));
  }
}

TEST_F(ServerLink, SetNameGoesToTheLink) {
  start_in("startscene");
  server->set_name("ゴブ");
  const auto calls = link().calls();
  EXPECT_EQ(calls.back().name, "network_setname");
  EXPECT_EQ(calls.back().args, (std::vector<std::string>{"0", "ゴブ"}));
}

// The order matters: the stop has to come before the close, and nothing may follow it. The check
// looks at the last two calls because starting the session has recorded others before them.
TEST_F(ServerLink, EndStopsThenClosesTheLink) {
  start_in("startscene");
  server->cstatus = CS::AUTHENTICATED;
  engine.quit();
  const auto calls = link().calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].name, "network_stop");
  EXPECT_EQ(calls.back().name, "network_close");
  EXPECT_EQ(SingletonScript::mInstance, nullptr);
  // The trace, too, shows the link's last two calls.
  const auto native = events("native");
  ASSERT_GE(native.size(), 2u);
  EXPECT_EQ(native[native.size() - 2]["call"], "network_stop");
  EXPECT_EQ(native.back()["call"], "network_close");
}

}  // namespace
}  // namespace poromina
