// Two poromina-server processes on one Redis: one world, seen alike from both.

#include <csignal>
#include <thread>

#include "server/RedisConnection.h"
#include "tests/sharedworld/SharedWorldFixture.h"

namespace poromina::sharedworld {
namespace {

// Runs real clients against two server processes that share one Redis and checks that what one
// server takes in shows in the other's answers. The first argument of join picks the server and
// the second the player; report then sends kills, and standing, ranking, online and status_of read
// back the outcome. News crosses between the servers with a delay, so shared numbers are polled
// with eventually instead of being compared once. Later tests kill a server or Redis midway and
// check what the rest still answers.
class SharedWorldTest : public SharedWorldFixture {};

// The same world with the daily rankings on a second Redis of their own.
class SharedWorldDailyApartTest : public SharedWorldFixture {
 protected:
  // The second Redis has to exist and run before the base set-up, because settings() reads daily_
  // to write its URL. A failed assertion returns from here at once, so the base set-up is then not
  // reached and the test body does not run.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    daily_ = std::make_unique<RedisProcess>(dir_.path() / "daily");
    ASSERT_TRUE(daily_->start()) << daily_->error();
    SharedWorldFixture::SetUp();
  }
  std::string settings() const override {
    return "[world]\npopulation = 1000\nkills_per_second = 10000\n"
           "[storage]\nflush_interval_ms = 100\nredis_daily = \"" + daily_->url() + "\"\n"
           "[status]\npublic_host = \"127.0.0.1\"\n";
  }
  // Asks the given Redis directly, past both servers, and joins the matching key names with a
  // space after each. No match, no connection and no reply all give an empty string.
  std::string keys_in(const RedisProcess& redis, const std::string& pattern) const {
    server::RedisAddress address;
    address.port = redis.port();
    std::string error;
    auto c = server::RedisConnection::open(address, 2s, &error);
    auto reply = c ? c->command({"KEYS", pattern}, &error) : nullptr;
    std::string out;
    for (std::size_t i = 0; reply && i < reply->elements; ++i) out += std::string(reply->element[i]->str) + " ";
    return out;
  }
  std::unique_ptr<RedisProcess> daily_;
};

// Each server takes part of the kills, so 1000 - 30 - 20 = 950 can only be answered by a server
// that also counts what the other took.
TEST_F(SharedWorldTest, KillsOnOneServerLowerThePopulationTheOtherReports) {
  auto a = join(0, 1);
  auto b = join(1, 2);
  report(*a, 30);
  report(*b, 20);
  EXPECT_TRUE(eventually([&] { return standing(*b).population == 950 && standing(*a).population == 950; }))
      << "a sees " << standing(*a).population << ", b sees " << standing(*b).population;
  // Each keeps its own total, and both agree who leads.
  EXPECT_TRUE(eventually([&] { return standing(*a).rank == 1 && standing(*b).rank == 2; }));
  EXPECT_EQ(standing(*a).total, 30u);
  EXPECT_EQ(standing(*b).total, 20u);
}

TEST_F(SharedWorldTest, TheLapRollsOverOnceWhenBothTakeTheLastKills) {
  auto a = join(0, 1);
  auto b = join(1, 2);
  // Until the join below, b's client belongs to this thread. Each server gets 600 kills, too few
  // to end a lap of 1000 alone, so the lap ends on the sum of both.
  std::thread other([&] { report(*b, 600); });
  report(*a, 600);
  other.join();
  // 1200 kills on a lap of 1000: lap 2 with 200 gone, not lap 3.
  EXPECT_TRUE(eventually([&] {
    // One answer per client is kept for each poll, so lap and population are compared from the
    // same moment.
    const Standing sa = standing(*a);
    const Standing sb = standing(*b);
    return sa.lap == 2 && sb.lap == 2 && sa.population == 800 && sb.population == 800;
  })) << "a: lap " << standing(*a).lap << " population " << standing(*a).population << "; b: lap "
      << standing(*b).lap << " population " << standing(*b).population;
}

TEST_F(SharedWorldTest, TheRankingsAgreeOnBothServers) {
  auto a = join(0, 1);
  auto b = join(1, 2);
  auto c = join(0, 3);
  report(*a, 5);
  report(*b, 9);
  report(*c, 5);  // ties with a, registered later
  // After the 14-byte head, which holds the asker's own rank: the count and the rows.
  const auto rows = [](const std::vector<std::uint8_t>& m) {
    // A short answer becomes empty rows, and the size check in the poll then asks again before
    // from_a[0] is read.
    return m.size() > 12 ? std::vector<std::uint8_t>(m.begin() + 12, m.end()) : std::vector<std::uint8_t>{};
  };
  for (const std::uint16_t type : {0, 1, 2}) {
    SCOPED_TRACE("ranking type " + std::to_string(type));
    EXPECT_TRUE(eventually([&] {
      const auto from_a = rows(ranking(*a, type));
      // The count must be 3 and the rows equal byte for byte. c asks the same server as a, and b
      // the other one, so neither the asker nor the server may change the order, not even for the
      // tie at 5 kills.
      return from_a.size() > 2 && from_a[0] == 3 && from_a == rows(ranking(*b, type)) &&
             from_a == rows(ranking(*c, type));
    })) << server::test::to_hex(ranking(*a, type)) << " / " << server::test::to_hex(ranking(*b, type));
  }
  EXPECT_TRUE(eventually([&] { return standing(*b).rank == 1 && standing(*a).rank == 2 && standing(*c).rank == 3; }));
}

TEST_F(SharedWorldDailyApartTest, BothServersAgreeOnTheDailyRankingKeptApart) {
  auto a = join(0, 1);
  auto b = join(1, 2);
  report(*a, 5);
  report(*b, 9);
  const auto rows = [](const std::vector<std::uint8_t>& m) {
    return m.size() > 12 ? std::vector<std::uint8_t>(m.begin() + 12, m.end()) : std::vector<std::uint8_t>{};
  };
  EXPECT_TRUE(eventually([&] {
    const auto from_a = rows(ranking(*a, 0));
    return from_a.size() > 2 && from_a[0] == 2 && from_a == rows(ranking(*b, 0));
  })) << server::test::to_hex(ranking(*a, 0));
  EXPECT_TRUE(eventually([&] { return standing(*b).rank == 1 && standing(*a).rank == 2; }));
  // Finding keys here shows that the pattern fits what the servers write, which gives the empty
  // answer from the main Redis its meaning.
  EXPECT_NE(keys_in(*daily_, "{pm}:daily:*"), "");
  EXPECT_EQ(keys_in(*redis_, "{pm}:daily:*"), "");
  // The operator's backup asks both Redis for one.
  ASSERT_EQ(console(0, {"backup"}), 0) << e2e::read_file(dir_.path() / "console.err");
  const std::string said = e2e::read_file(dir_.path() / "console.out");
  // The main Redis is named first and the daily one second, each with database 0.
  EXPECT_NE(said.find("BGSAVE asked of " + redis_->url() + "/0 and " + daily_->url() + "/0"), std::string::npos) << said;
}

TEST_F(SharedWorldTest, AChatLineSentOnOneReachesPlayersOnBoth) {
  auto a = join(0, 1);
  auto b = join(1, 2);
  auto c = join(0, 3);
  std::this_thread::sleep_for(300ms);  // the feed is subscribed
  a->data(hex("6c00 0200 6869"));      // "hi"
  // b is on the other server and c on the sender's own, so both ways to a reader are covered.
  for (TestClient* reader : {b.get(), c.get()}) {
    const auto line = reader->next_data(105);
    ASSERT_TRUE(line);
    const std::string text(line->begin(), line->end());
    EXPECT_NE(text.find("hi"), std::string::npos);
    EXPECT_NE(text.find("p1"), std::string::npos);
  }
  // A player joining later finds it in the recent chat, on the other server too.
  auto d = join(1, 4);
  // d joined after the others had read the line, so it has to ask for the recent chat to see it.
  d->data(hex("6e00"));
  const auto history = d->next_data(105);
  ASSERT_TRUE(history);
  EXPECT_NE(std::string(history->begin(), history->end()).find("hi"), std::string::npos);
}

TEST_F(SharedWorldTest, AKilledServerDropsOutOfTheStatusFileAndTheOnlineCount) {
  auto a = join(0, 1);
  auto b1 = join(1, 2);
  auto b2 = join(1, 3);
  // One player on the first server and two on the second: the first has more room, so its port is
  // the one awaited in the status file.
  EXPECT_TRUE(eventually([&] { return online(*a) == 3; })) << online(*a);
  const std::string port_a = std::to_string(servers_[0].port);
  const std::string port_b = std::to_string(servers_[1].port);
  // A new player goes where there is more room.
  EXPECT_TRUE(eventually([&] { return status_of(*servers_[0].process).find(port_a) != std::string::npos; }))
      << status_of(*servers_[0].process);
  // Now three players are on the first server against two on the second, and the advice has to
  // turn to the second's port.
  auto a2 = join(0, 4);
  auto a3 = join(0, 5);
  EXPECT_TRUE(eventually([&] { return status_of(*servers_[0].process).find(port_b) != std::string::npos; }))
      << status_of(*servers_[0].process);

  // SIGKILL gives the server no chance to sign off, so the survivor has to drop it and its two
  // players unaided. The count goes from 5 to 3: a, a2 and a3.
  servers_[1].process->stop(SIGKILL);
  EXPECT_TRUE(eventually([&] { return online(*a) == 3; })) << online(*a);
  EXPECT_TRUE(eventually([&] { return status_of(*servers_[0].process).find(port_a) != std::string::npos; }))
      << status_of(*servers_[0].process);
}

TEST_F(SharedWorldTest, TheStoreKilledAndRestartedKeepsWhatWasWrittenAndTakesWhatWaited) {
  auto a = join(0, 1);
  auto b = join(1, 2);
  report(*a, 100);
  // Read through b, so the 100 kills are known to be in Redis, and not just in the first server's
  // memory, before Redis is killed.
  ASSERT_TRUE(eventually([&] { return standing(*b).population == 900; }));
  std::this_thread::sleep_for(1500ms);  // past the append-only file's one-second window
  redis_->kill();
  report(*a, 50);  // kept in memory while Redis is away
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(redis_->start()) << redis_->error();
  // 1000 - 100 - 50 = 850: the 100 come back from Redis's file and the 50 from the server's
  // memory. Losing either part, or counting one twice, would give another number.
  EXPECT_TRUE(eventually([&] { return standing(*b).population == 850 && standing(*a).population == 850; }))
      << "a sees " << standing(*a).population << ", b sees " << standing(*b).population;
  EXPECT_TRUE(eventually([&] { return standing(*a).total == 150; })) << standing(*a).total;
}

}  // namespace
}  // namespace poromina::sharedworld
