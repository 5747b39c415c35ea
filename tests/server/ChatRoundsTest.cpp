// Chat rounds: lines reach players who ask for nothing, once each and in the
// order said, written by the broadcast threads while players come and go.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "linkwell/wire/Frame.h"
#include "server/World.h"
#include "tests/server/LoopbackServerFixture.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;
using test::chat_message;
using test::hex;

// The text of an SC_SEND_CHAT line from a player named "playerN", N < 10.
std::string chat_text(const std::vector<std::uint8_t>& line) {
  const std::size_t length = line.at(15) | line.at(16) << 8;
  return std::string(line.begin() + 17, line.begin() + 17 + static_cast<std::ptrdiff_t>(length));
}

class ChatRoundsTest : public test::LoopbackServerFixture {
 protected:
  ServerConfig config(std::size_t threads, std::chrono::milliseconds gather) {
    ServerConfig c;
    c.data_dir = dir_.path() / "data";
    c.link.chat_threads = threads;
    c.link.chat_hold = gather;
    c.requests.chat_lines_per_minute = 0;  // many lines from one player
    return c;
  }
};

TEST_F(ChatRoundsTest, EveryListenerGetsEveryLineOnceInTheOrderSaid) {
  struct Case {
    std::size_t threads;
    std::chrono::milliseconds gather;
    int listeners;
    int lines;
  };
  // The last: writers still sweeping when the next lines come.
  for (const Case c : {Case{1, 0ms, 6, 30}, Case{3, 25ms, 6, 30}, Case{2, 200ms, 6, 30}, Case{3, 0ms, 24, 150}}) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, gather " + std::to_string(c.gather.count()) + " ms, " +
                 std::to_string(c.listeners) + " listeners");
    start(config(c.threads, c.gather));
    auto alice = player(1);
    auto bob = player(2);
    std::vector<std::unique_ptr<test::TestClient>> listeners;
    for (int n = 3; n < 3 + c.listeners; ++n) listeners.push_back(player(n));
    std::vector<std::string> said;
    for (int i = 0; i < c.lines; ++i) {
      said.push_back((i % 2 ? "b" : "a") + std::to_string(i));
      (i % 2 ? bob : alice)->data(chat_message(said.back()));
      if (i % 7 == 0) std::this_thread::sleep_for(5ms);  // some rounds carry one line, some many
    }
    listeners.push_back(std::move(alice));
    listeners.push_back(std::move(bob));
    // Two senders' lines meet in the order the server read them: that order
    // is the same for everyone, each sender's own lines keep theirs.
    std::vector<std::string> first_heard;
    for (auto& listener : listeners) {
      std::vector<std::string> heard;
      while (heard.size() < said.size()) {
        const auto line = listener->next_data(105);
        if (!line) break;
        heard.push_back(chat_text(*line));
      }
      if (first_heard.empty()) first_heard = heard;
      EXPECT_EQ(heard, first_heard);
      for (const char sender : {'a', 'b'}) {
        std::vector<std::string> own_heard, own_said;
        std::copy_if(heard.begin(), heard.end(), std::back_inserter(own_heard), [&](auto& t) { return t[0] == sender; });
        std::copy_if(said.begin(), said.end(), std::back_inserter(own_said), [&](auto& t) { return t[0] == sender; });
        EXPECT_EQ(own_heard, own_said);
      }
      EXPECT_FALSE(listener->next_data(105, 100ms)) << "a line came twice";
    }
    server_->stop();
    server_.reset();
  }
}

// Players leave and arrive while rounds are being written to them: the
// ones who stay get every line, and nothing is written to a socket that
// is gone (the sanitizers watch that).
TEST_F(ChatRoundsTest, PlayersComingAndGoingDuringRoundsDoNotDisturbTheOthers) {
  start(config(2, 0ms));
  auto talker = player(1);
  auto stayer = player(2);
  std::vector<std::string> said;
  for (int i = 0; i < 40; ++i) {
    auto passer = player(3 + i % 6);
    said.push_back("line" + std::to_string(i));
    talker->data(chat_message(said.back()));
    if (i % 3 == 0) passer->data(hex("6d00"));
  }
  std::vector<std::string> heard;
  while (heard.size() < said.size()) {
    const auto line = stayer->next_data(105);
    if (!line) break;
    heard.push_back(chat_text(*line));
  }
  EXPECT_EQ(heard, said);
}

// A player who reads nothing shares a writer with one who reads: the reader
// still gets every line, in order, while the other's socket stays full. The
// lines come in one read, more of them than one send carries.
TEST_F(ChatRoundsTest, AListenerThatDoesNotReadHoldsUpNoOneOnItsWriter) {
  start(config(1, 0ms));
  auto talker = player(1);
  auto sleeper = player(2, 4096);  // never reads
  auto reader = player(3);
  std::vector<std::string> said;
  std::vector<std::uint8_t> burst;
  for (int i = 0; i < 300; ++i) {
    std::string text = "line" + std::to_string(i) + " ";
    text.resize(380, 'x');
    said.push_back(text);
    linkwell::wire::append_frame(burst, linkwell::wire::Kind::Data, chat_message(text));
  }
  talker->send_raw(burst);
  std::vector<std::string> heard;
  while (heard.size() < said.size()) {
    const auto line = reader->next_data(105);
    if (!line) break;
    heard.push_back(chat_text(*line));
  }
  EXPECT_EQ(heard, said);
  EXPECT_FALSE(reader->next_data(105, 100ms)) << "a line came twice";
  EXPECT_TRUE(sleeper->connected());
}

TEST(ChatKeptLines, ALineSaidWithNoLinesKeptStillGoesOut) {
  test::FakeClock clock;
  WorldRules rules;
  rules.chat_lines = 0;
  World world(rules, clock);
  const PlayerId p = world.login("key", "p");
  const ChatLine line = world.add_chat(p, "hello");
  EXPECT_EQ(line.text, "hello");
  EXPECT_EQ(line.name, "p");
  EXPECT_TRUE(world.recent_chat().empty());
}

}  // namespace
}  // namespace poromina::server
