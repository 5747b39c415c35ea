// What one address may hold before its connections say HELLO: its own share
// first, and when every place is taken, a newcomer from an address holding
// fewer takes the place of the crowded address's oldest. Connections that
// never say HELLO are counted per address in the log; only the first few of
// an interval are written one by one.
// The well-behaved player comes from 127.0.0.2, the crowd from 127.0.0.1.

#include <gtest/gtest.h>

#include <regex>

#include "server/ChurnLog.h"
#include "tests/server/LoopbackServerFixture.h"

namespace poromina::server::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCrowd = "127.0.0.1";
constexpr const char* kGood = "127.0.0.2";

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class AddressShareTest : public LoopbackServerFixture {
 protected:
  ServerConfig config(std::size_t total, std::size_t per_address) {
    ServerConfig c;
    c.data_dir = dir_.path() / "data";
    c.link.close_linger = 200ms;
    c.admission.max_unwelcomed_connections = total;
    c.admission.unwelcomed_per_address = per_address;
    return c;
  }
  std::unique_ptr<TestClient> from(const std::string& source) {
    return std::make_unique<TestClient>(server_->game_port(), 0, source);
  }
  // Connections from `source` that say nothing, each seen open by the server
  // (a PING is answered) or closed by it.
  std::vector<std::unique_ptr<TestClient>> silent(const std::string& source, int n) {
    std::vector<std::unique_ptr<TestClient>> out;
    for (int i = 0; i < n; ++i) out.push_back(from(source));
    return out;
  }
  static bool still_open(TestClient& c) {
    c.send(TestClient::Kind::Ping, linkwell::wire::encode_u64(7));
    const auto f = c.next(2s);
    return f && f->kind == static_cast<std::uint8_t>(TestClient::Kind::Pong);
  }
  std::string log_text() {
    const std::lock_guard lock(log_mutex_);
    std::string all;
    for (const auto& line : log_) all += line + "\n";
    return all;
  }
};

TEST_F(AddressShareTest, OneAddressHoldsItsShareAndAnotherStillGetsIn) {
  start(config(8, 3));
  auto crowd = silent(kCrowd, 3);
  for (auto& c : crowd) ASSERT_TRUE(still_open(*c));
  auto fourth = from(kCrowd);
  ASSERT_TRUE(fourth->until_closed(2s)) << "a fourth connection from one address was kept";
  auto good = from(kGood);
  EXPECT_TRUE(good->join(guid(1), "good"));
  EXPECT_NE(log_text().find("refused 1 connection(s): 127.0.0.1 holds 3 connections waiting for HELLO"),
            std::string::npos)
      << log_text();
}

TEST_F(AddressShareTest, WhenEveryPlaceIsTakenTheMostCrowdedAddressGivesWay) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, int>> crowd;  // address, connections, in this order
    const char* newcomer;
    bool admitted;
  };
  const Case cases[] = {
      {"one address holds all", {{kCrowd, 4}}, kGood, true},
      {"two addresses hold all", {{kCrowd, 2}, {"127.0.0.3", 2}}, kGood, true},
      {"the newcomer's address holds as many as any", {{kCrowd, 2}, {kGood, 2}}, kGood, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(config(4, 4));
    std::vector<std::unique_ptr<TestClient>> held;
    for (const auto& [address, n] : c.crowd) {
      for (auto& s : silent(address, n)) held.push_back(std::move(s));
    }
    for (auto& s : held) ASSERT_TRUE(still_open(*s));
    auto newcomer = from(c.newcomer);
    EXPECT_EQ(newcomer->join(guid(9), "new"), c.admitted);
    if (c.admitted) {
      // The oldest of the most crowded address made room.
      EXPECT_TRUE(held.front()->until_closed(2s));
      EXPECT_TRUE(still_open(*held.back()));
    }
    server_->stop();
    server_.reset();
  }
}

TEST_F(AddressShareTest, ConnectionsWithoutHelloAreCountedPerAddressNotWrittenEach) {
  start(config(256, 32));
  for (int i = 0; i < 50; ++i) {
    auto c = from(kCrowd);
    ASSERT_TRUE(still_open(*c));
  }  // each hangs up as it goes
  auto good = from(kGood);
  ASSERT_TRUE(good->join(guid(1), "good"));
  server_->stop();
  const std::string log = log_text();
  // One line per interval: the run may span two.
  std::size_t opened = 0;
  std::size_t hung_up = 0;
  std::size_t lines = 0;
  const std::regex count(R"(game: from 127\.0\.0\.1 in 5 s: (\d+) connection\(s\) opened, \d+ closed before HELLO, 0 refused \((\d+) peer hung up\))");
  for (std::sregex_iterator m(log.begin(), log.end(), count), end; m != end; ++m, ++lines) {
    opened += std::stoul((*m)[1]);
    hung_up += std::stoul((*m)[2]);
  }
  EXPECT_EQ(opened, 50u) << log;
  EXPECT_EQ(hung_up, 50u) << log;
  EXPECT_LE(lines, 2u) << log;
  // Only the first few of each interval are written in full.
  EXPECT_LE(count_of(log, "opened from 127.0.0.1"), 2 * ChurnLog::kInFullPerAddress) << log;
  // The player keeps its own lines.
  EXPECT_NE(log.find("opened from 127.0.0.2"), std::string::npos) << log;
  EXPECT_NE(log.find("welcome, version 11"), std::string::npos) << log;
}

// Refused logins cost a peer as little as connections do: counted per
// address the same way, not three lines each.
TEST_F(AddressShareTest, RefusedHellosAreCountedPerAddressNotWrittenEach) {
  ServerConfig c = config(256, 32);
  c.addresses.new_players_burst = 1;
  c.addresses.new_players_per_minute = 0;
  start(c);
  constexpr int kTries = 40;
  for (int i = 0; i < kTries; ++i) {
    auto crowd = from(kCrowd);
    EXPECT_EQ(crowd->join(guid(100 + i), "crowd"), i == 0);
  }
  auto good = from(kGood);
  ASSERT_TRUE(good->join(guid(1), "good"));
  server_->stop();
  const std::string log = log_text();
  std::size_t refused = 0;
  const std::regex count(R"(game: from 127\.0\.0\.1 in 5 s: .* (\d+) HELLO\(s\) let no player in)");
  for (std::sregex_iterator m(log.begin(), log.end(), count), end; m != end; ++m) refused += std::stoul((*m)[1]);
  EXPECT_EQ(refused, kTries - 1u) << log;
  EXPECT_LE(count_of(log, "server full: too many new players"), 2 * ChurnLog::kInFullPerAddress) << log;
  EXPECT_NE(log.find("opened from 127.0.0.2"), std::string::npos) << log;
}

}  // namespace
}  // namespace poromina::server::test
