#include "server/RequestHandler.h"

#include <gtest/gtest.h>

#include "server/LittleEndian.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;
using test::hex;
using test::to_hex;

WorldRules small_world() {
  WorldRules rules;
  rules.lap_population.assign(kLapCount, 1000);
  rules.chat_lines = 3;
  return rules;
}

class RequestHandlerTest : public ::testing::Test {
 protected:
  PlayerId join(const std::string& name) { return world_.login("key-" + name, name); }
  HandleResult send(PlayerId player, const std::string& bytes) { return handler_.handle(player, hex(bytes)); }

  // Three players, with the last (C) as the one asking:
  //   A 300 kills, prefecture 13, country 1
  //   B 200 kills, prefecture 27, country 1
  //   C 100 kills, prefecture 13, country 2
  PlayerId three_players() {
    const PlayerId a = join("A");
    const PlayerId b = join("B");
    const PlayerId c = join("C");
    clock_.advance(60s);
    EXPECT_EQ(send(a, "6800 2c01 0d00 0100").verdict, HandleResult::Verdict::Answered);
    EXPECT_EQ(send(b, "6800 c800 1b00 0100").verdict, HandleResult::Verdict::Answered);
    EXPECT_EQ(send(c, "6800 6400 0d00 0200").verdict, HandleResult::Verdict::Answered);
    return c;
  }

  test::FakeClock clock_;
  World world_{small_world(), clock_};
  RequestHandler handler_{world_, HandlerSettings{"news", 400}};
};

TEST_F(RequestHandlerTest, EachRequestGetsItsAnswer) {
  struct Case {
    const char* name;
    const char* request;
    std::vector<std::string> replies;
    std::string broadcast;  // empty: none
  };
  const Case cases[] = {
      {"information", "6400", {"6400 0400 6e657773"}, ""},
      {"population: world 400 left, my 100 points, rank 3, lap 1", "6700",
       {"6500 9001000000000000 64000000 03000000 0100"}, ""},
      {"population, bytes after the code ignored", "6700 0000", {"6500 9001000000000000 64000000 03000000 0100"}, ""},
      {"players online", "6d00", {"6a00 03000000"}, ""},
      {"total ranking from rank 1", "6900 0100",
       {"6600 0100 03000000 03000000 0300  0100 41 2c010000  0100 42 c8000000  0100 43 64000000"}, ""},
      {"peripheral ranking, rank 3 starts at 1", "6900 0200",
       {"6600 0200 03000000 03000000 0300  0100 41 2c010000  0100 42 c8000000  0100 43 64000000"}, ""},
      {"daily ranking: today's kills", "6900 0000",
       {"6600 0000 03000000 03000000 0300  0100 41 2c010000  0100 42 c8000000  0100 43 64000000"}, ""},
      {"prefecture ranking: own 13 first, then rows", "6a00 0100",
       {"6700 0100 90010000 0200  0d00 90010000  1b00 c8000000"}, ""},
      {"country ranking: own 2 is second", "6b00 0100",
       {"6800 0200 64000000 0200  0100 f4010000  0200 64000000"}, ""},
      {"no chat yet", "6e00", {}, ""},
      {"chat goes to everyone with rank and stamp", "6c00 0200 6869", {},
       "6900 0100 43 03000000 0200 6869 0b00 30332f30372030393a3035"},
      {"prefecture setting has no answer", "6500 0500", {}, ""},
      {"country setting has no answer", "6600 0300", {}, ""},
      {"a new country is listed with 0 points, own line first", "6b00 0100",
       {"6800 0300 00000000 0300  0100 f4010000  0200 64000000  0300 00000000"}, ""},
      {"kill report has no answer", "6800 0000 0d00 0200", {}, ""},
      {"unknown code is ignored", "6300", {}, ""},
  };
  const PlayerId me = three_players();
  for (const auto& c : cases) {
    const HandleResult result = send(me, c.request);
    std::vector<std::string> replies;
    for (const auto& r : result.replies) replies.push_back(to_hex(r));
    std::vector<std::string> expected;
    for (const auto& r : c.replies) expected.push_back(to_hex(hex(r)));
    EXPECT_EQ(replies, expected) << c.name;
    EXPECT_EQ(result.broadcast ? to_hex(*result.broadcast) : "", to_hex(hex(c.broadcast))) << c.name;
  }
}

TEST_F(RequestHandlerTest, BadRequestsAreRejectedAndChangeNothing) {
  const char* cases[] = {
      "67",                      // no whole code
      "6800 0500 0d00",          // kill report too short
      "6800 ffff 0d00 0100",     // negative kills
      "6900 0700",               // unknown ranking type
      "6c00 0500 6869",          // chat length past the end
      "6c00 0000",               // empty chat
      "6c00 0200 0a0d",          // control characters
      "6c00 0200 c328",          // not UTF-8
  };
  const PlayerId me = three_players();
  const auto before = world_.standing(me);
  for (const char* bytes : cases) {
    const HandleResult result = send(me, bytes);
    EXPECT_EQ(result.verdict, HandleResult::Verdict::Rejected) << bytes;
    EXPECT_FALSE(result.problem.empty()) << bytes;
    EXPECT_TRUE(result.replies.empty() && !result.broadcast) << bytes;
  }
  EXPECT_EQ(world_.standing(me).total, before.total);
  EXPECT_EQ(world_.standing(me).population, before.population);
  EXPECT_TRUE(world_.recent_chat().empty());
}

TEST_F(RequestHandlerTest, ChatLongerThanTheLimitIsRejected) {
  handler_.set_settings(HandlerSettings{"", 4});
  const PlayerId me = join("me");
  EXPECT_EQ(send(me, "6c00 0400 61626364").verdict, HandleResult::Verdict::Answered);
  EXPECT_EQ(send(me, "6c00 0500 6162636465").verdict, HandleResult::Verdict::Rejected);
}

TEST_F(RequestHandlerTest, NoInformationConfiguredMeansNoAnswer) {
  handler_.set_settings(HandlerSettings{"", 400});
  EXPECT_TRUE(send(join("me"), "6400").replies.empty());
}

TEST_F(RequestHandlerTest, ChatHistoryKeepsTheLastLinesInOrder) {
  const PlayerId me = join("me");
  for (const char* text : {"6c00 0100 31", "6c00 0100 32", "6c00 0100 33", "6c00 0100 34"}) send(me, text);
  const HandleResult history = send(me, "6e00");
  ASSERT_EQ(history.replies.size(), 3u);  // chat_lines = 3
  for (std::size_t i = 0; i < 3; ++i) {
    const ByteReader line(history.replies[i]);
    EXPECT_EQ(line.text(4 + 2 + 4 + 2, 1), std::string(1, static_cast<char>('2' + i)));
  }
}

TEST_F(RequestHandlerTest, KillReportsLowerThePopulationAndCanEndTheLap) {
  const PlayerId me = join("me");
  clock_.advance(60s);
  EXPECT_EQ(send(me, "6800 e703 0d00 0100").note, "");  // 999 of 1000
  const HandleResult last = send(me, "6800 0100 0d00 0100");
  EXPECT_EQ(last.note, "lap 2 started");
  EXPECT_EQ(to_hex(send(me, "6700").replies.at(0)), to_hex(hex("6500 e803000000000000 e8030000 01000000 0200")));
}

}  // namespace
}  // namespace poromina::server
