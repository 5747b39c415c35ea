// Chat between servers does not wait for the batches: with a batch a minute,
// a line said on one server reaches the other's players as it is said, and
// a line said while Redis hangs arrives, once, when it is back.

#include <string>

#include "tests/sharedworld/SharedWorldFixture.h"

namespace poromina::sharedworld {
namespace {

class SharedWorldChatTest : public SharedWorldFixture {
 protected:
  std::string settings() const override {
    return "[world]\npopulation = 1000\nkills_per_second = 10000\n"
           "[storage]\nflush_interval_ms = 60000\n"
           "[status]\npublic_host = \"127.0.0.1\"\n";
  }

  // The next chat line `reader` gets: long before the next batch, however slow the machine.
  static std::string next_line(TestClient& reader) {
    const auto line = reader.next_data(105, 20s);
    return line ? std::string(line->begin(), line->end()) : std::string();
  }
};

TEST_F(SharedWorldChatTest, ALineCrossesServersAsItIsSaidAndOutlivesAnOutage) {
  auto a = join(0, 1);
  auto b = join(1, 2);
  std::this_thread::sleep_for(300ms);  // the feed is subscribed
  a->data(hex("6c00 0200 6869"));      // "hi"
  EXPECT_NE(next_line(*b).find("hi"), std::string::npos);

  // Until the send has timed out (2 s): the line waits in the server.
  redis_->freeze();
  a->data(hex("6c00 0200 796f"));  // "yo"
  const auto failed = [&] { return servers_[0].process->log().find("sending chat to Redis failed") != std::string::npos; };
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!failed() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  redis_->thaw();
  ASSERT_TRUE(failed());
  EXPECT_NE(next_line(*b).find("yo"), std::string::npos);
  // The call that timed out reached Redis too: the line is not repeated.
  EXPECT_FALSE(b->next_data(105, 2s));
  EXPECT_NE(servers_[0].process->log().find("chat lines reach Redis again"), std::string::npos);
}

}  // namespace
}  // namespace poromina::sharedworld
