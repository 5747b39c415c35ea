// Drill: the network goes silent, slow and broken. A proxy between the
// client and the real server stops passing bytes; the client notices the
// silence, stops its link and goes back to the start scene, and once bytes
// pass again it gets back into play. Slow bytes then change nothing, and a
// cut connection sends it round once more.

#include <gtest/gtest.h>

#include "tests/drills/DrillClient.h"
#include "tests/drills/DrillServer.h"
#include "tests/drills/FaultProxy.h"
#include "tests/support/TempFolder.h"

namespace poromina::drills {
namespace {

using namespace std::chrono_literals;

constexpr int kCannotHeartbeat = 14;
constexpr int kDisconnected = 13;

std::function<bool(const Event&)> native_call(const std::string& call) {
  return [call](const Event& e) { return e.value("event", "") == "native" && e.value("call", "") == call; };
}

TEST(SilenceDrill, SilentLinkIsStoppedAndPlayResumesWhenBytesFlowAgainThenSlowAndCutLinks) {
  testing::TempFolder folder("drill-silence");
  FaultProxy proxy;
  // Clients are sent to the proxy; the status file itself is fetched directly.
  DrillServer server(folder.path(), "[status]\npublic_port = " + std::to_string(proxy.port()) + "\n");
  ASSERT_TRUE(server.start()) << server.error();
  proxy.set_upstream(server.game_port());

  const std::string script = std::string(kFirstRun) +
                             "wait-scene gamescene 30\n"
                             "wait-scene startscene 40\n"
                             "wait-scene gamescene 30\n"
                             "wait-scene startscene 30\n"
                             "wait-scene gamescene 30\n"
                             "wait 0.5\n";
  DrillClient client(folder.path(), script, server.status_url());
  ASSERT_TRUE(client.started()) << client.error();
  ASSERT_TRUE(client.wait_for(scene_is("gamescene"), 30s)) << client.stderr_text();

  proxy.hold();
  const auto silent_since = std::chrono::steady_clock::now();
  ASSERT_TRUE(client.wait_for(info_code(kCannotHeartbeat), 25s)) << client.stderr_text();
  EXPECT_GE(std::chrono::steady_clock::now() - silent_since, 14s);  // the link's silence limit is 15 s
  ASSERT_TRUE(client.wait_for(native_call("network_stop"), 20s));
  ASSERT_TRUE(client.wait_for(info_code(kDisconnected), 20s));
  ASSERT_TRUE(client.wait_for(scene_is("startscene"), 20s));
  proxy.pass();

  ASSERT_TRUE(client.wait_for(scene_is("gamescene"), 30s)) << client.stderr_text();

  // A slow network is no lost one: play goes on.
  proxy.delay(300ms);
  EXPECT_FALSE(client.wait_for(scene_is("startscene"), 4s));
  proxy.delay(0ms);
  proxy.cut();
  ASSERT_TRUE(client.wait_for(info_code(kDisconnected), 20s));
  ASSERT_TRUE(client.wait_for(scene_is("gamescene"), 30s)) << client.stderr_text();
  EXPECT_EQ(client.wait_exit(20s), 0) << client.stderr_text();
  EXPECT_GE(proxy.connections_seen(), 3);
  EXPECT_NE(server.log().find("welcome"), std::string::npos);
}

}  // namespace
}  // namespace poromina::drills
