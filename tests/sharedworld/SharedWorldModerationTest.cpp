// The operator's rules in a shared world: set on one server's console, kept
// in Redis, applied by every server.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/PlayerKey.h"
#include "server/RedisModeration.h"
#include "server/SqliteModeration.h"
#include "server/SqliteWorldStore.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/sharedworld/SharedWorldFixture.h"

namespace poromina::sharedworld {
namespace {

using server::test::chat_message;

class SharedWorldModerationTest : public SharedWorldFixture {
 protected:
  std::string settings() const override { return SharedWorldFixture::settings() + "[game]\nchat_lines_per_minute = 0\n"; }

  static std::string next_line(TestClient& c) {
    const auto line = c.next_data(105);
    return line ? std::string(line->begin(), line->end()) : std::string();
  }
};

TEST_F(SharedWorldModerationTest, BanOnOneServerHoldsOnTheOther) {
  auto elsewhere = join(1, 7);  // online on the second server
  ASSERT_EQ(console(0, {"ban", guid(7)}), 0) << e2e::read_file(dir_.path() / "console.err");
  // The second server reads the change within a second or so and closes the player.
  const auto closing = elsewhere->until_closed();
  ASSERT_TRUE(closing);
  EXPECT_EQ(server::test::describe(*closing), "07:02");
  for (int s : {0, 1}) {
    TestClient again(servers_[s].port);
    again.hello(11, guid(7), "p7");
    const auto frames = again.until_closed();
    ASSERT_TRUE(frames);
    EXPECT_EQ(server::test::describe(*frames), "07:02") << "server " << s;
  }
  ASSERT_EQ(console(1, {"unban", guid(7)}), 0);
  EXPECT_TRUE(eventually([&] {
    TestClient c(servers_[0].port);
    return c.join(guid(7), "p7");
  }));
}

TEST_F(SharedWorldModerationTest, MutedOnOneServerIsMutedOnTheOther) {
  auto muted = join(1, 8);
  auto talker = join(1, 9);
  auto listener = join(0, 10);
  ASSERT_EQ(console(0, {"mute", guid(8)}), 0);
  // Until the second server has the change its lines still go out: say a
  // muted line, then a marker, until the marker is what the listener hears first.
  bool held = false;
  for (int round = 0; round < 100 && !held; ++round) {
    const std::string marker = "marker " + std::to_string(round);
    muted->data(chat_message("muted " + std::to_string(round)));
    talker->data(chat_message(marker));
    const std::string first = next_line(*listener);
    ASSERT_FALSE(first.empty());
    held = first.find(marker) != std::string::npos;
    if (!held) {
      ASSERT_NE(next_line(*listener).find(marker), std::string::npos);
    }
  }
  EXPECT_TRUE(held);
}

// What --migrate does after the world: a one-server world's list copied into
// Redis, where the running servers find it by its version.
TEST_F(SharedWorldModerationTest, ListCopiedFromAWorldFileHoldsOnEveryServer) {
  const auto file = dir_.path() / "old-world.sqlite3";
  std::string why;
  const auto world = server::SqliteWorldStore::open(file, &why);
  ASSERT_TRUE(world) << why;
  auto from = server::SqliteModeration::open(file, &why);
  ASSERT_TRUE(from) << why;
  ASSERT_TRUE(from->change({server::ModerationChange::Kind::Ban, server::player_key(guid(12)), true}, &why)) << why;
  ASSERT_TRUE(from->set_words({"spam"}, &why)) << why;
  server::Logger log([](std::string_view) {});
  server::RedisAddress address;
  address.port = static_cast<std::uint16_t>(redis_->port());
  auto to = server::RedisModeration::open(address, nullptr, log, &why);
  ASSERT_TRUE(to) << why;
  std::size_t copied = 0;
  ASSERT_TRUE(server::copy_moderation(*from, *to, &copied, &why)) << why;
  EXPECT_EQ(copied, 2u);
  EXPECT_TRUE(eventually([&] {
    TestClient c(servers_[1].port);
    c.hello(11, guid(12), "p12");
    const auto frames = c.until_closed();
    return frames && server::test::describe(*frames) == "07:02";
  }));
}

TEST_F(SharedWorldModerationTest, StatusAndBackupSpeakOfRedis) {
  ASSERT_EQ(console(0, {"status"}), 0);
  const std::string status = e2e::read_file(dir_.path() / "console.out");
  EXPECT_NE(status.find("store: Redis redis://127.0.0.1:"), std::string::npos) << status;
  ASSERT_EQ(console(1, {"backup"}), 0) << e2e::read_file(dir_.path() / "console.err");
  const std::string backup = e2e::read_file(dir_.path() / "console.out");
  EXPECT_NE(backup.find("backup is Redis's own: BGSAVE"), std::string::npos) << backup;
}

}  // namespace
}  // namespace poromina::sharedworld
