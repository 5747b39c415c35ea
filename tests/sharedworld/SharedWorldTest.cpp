// Two poromina-server processes on one Redis: one world, seen alike from both.

#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "server/LittleEndian.h"
#include "tests/e2e/ServerProcess.h"
#include "tests/server/TestClient.h"
#include "tests/server/TestSupport.h"
#include "tests/sharedworld/RedisProcess.h"

namespace poromina::sharedworld {
namespace {

using namespace std::chrono_literals;
using server::test::guid;
using server::test::hex;
using server::test::TestClient;

constexpr auto kSettle = 8s;  // longest a shared change may take to show everywhere here

struct Standing {
  std::uint64_t population = 0;
  std::uint32_t total = 0;
  std::uint32_t rank = 0;
  std::int16_t lap = 0;
};

// A game server on the shared store, with the port it listens on.
struct GameServerOnRedis {
  std::unique_ptr<e2e::ServerProcess> process;
  std::uint16_t port = 0;
};

class SharedWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    redis_ = std::make_unique<RedisProcess>(dir_.path() / "redis");
    ASSERT_TRUE(redis_->start()) << redis_->error();
    std::ofstream(dir_.path() / "server.toml") << "[world]\npopulation = 1000\nkills_per_second = 10000\n"
                                                  "[storage]\nflush_interval_ms = 100\n"
                                                  "[status]\npublic_host = \"127.0.0.1\"\n";
    for (int i = 0; i < 2; ++i) servers_.push_back(start_server(i));
  }

  GameServerOnRedis start_server(int n) {
    const auto folder = dir_.path() / ("server" + std::to_string(n) + "-" + std::to_string(started_++));
    std::filesystem::create_directories(folder);
    GameServerOnRedis s;
    s.process = std::make_unique<e2e::ServerProcess>(
        folder, folder / "data",
        std::vector<std::string>{"--config", (dir_.path() / "server.toml").string(), "--store", redis_->url()});
    EXPECT_FALSE(s.process->status_url().empty()) << s.process->error();
    const auto line = e2e::wait_for_line(folder / "server.log", "game: listening on 127.0.0.1:", 5s);
    EXPECT_TRUE(line);
    if (line) s.port = static_cast<std::uint16_t>(std::stoi(*line));
    return s;
  }

  std::unique_ptr<TestClient> join(int server, int player) {
    auto c = std::make_unique<TestClient>(servers_[server].port);
    EXPECT_TRUE(c->join(guid(player), std::string("p") + std::to_string(player)));
    return c;
  }

  static Standing standing(TestClient& c) {
    c.data(hex("6700"));
    const auto reply = c.next_data(101);
    if (!reply || reply->size() < 20) return {};
    const server::ByteReader r(*reply);
    return Standing{r.u64(2).value_or(0), r.u32(10).value_or(0), r.u32(14).value_or(0), r.i16(18).value_or(0)};
  }

  static std::uint32_t online(TestClient& c) {
    c.data(hex("6d00"));
    const auto reply = c.next_data(106);
    return reply ? server::ByteReader(*reply).u32(2).value_or(0) : 0;
  }

  static std::vector<std::uint8_t> ranking(TestClient& c, std::uint16_t type) {
    std::vector<std::uint8_t> request = hex("6900");
    request.push_back(static_cast<std::uint8_t>(type));
    request.push_back(0);
    c.data(request);
    return c.next_data(102).value_or(std::vector<std::uint8_t>{});
  }

  static void report(TestClient& c, std::uint16_t kills) {
    std::vector<std::uint8_t> m = hex("6800");
    m.push_back(static_cast<std::uint8_t>(kills & 0xff));
    m.push_back(static_cast<std::uint8_t>(kills >> 8));
    const auto areas = hex("0d00 0100");
    m.insert(m.end(), areas.begin(), areas.end());
    c.data(m);
  }

  static std::string status_of(const e2e::ServerProcess& s) {
    const std::string url = s.status_url();  // http://127.0.0.1:PORT/...
    const auto host_end = url.find('/', 7);
    httplib::Client http(url.substr(0, host_end));
    http.set_connection_timeout(2);
    const auto res = http.Get(host_end == std::string::npos ? "/" : url.substr(host_end));
    return res ? res->body : std::string();
  }

  // Polls until `done` holds or the settle time is over.
  static bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kSettle;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }

  server::test::TempDir dir_;
  std::unique_ptr<RedisProcess> redis_;
  std::vector<GameServerOnRedis> servers_;
  int started_ = 0;
};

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
  std::thread other([&] { report(*b, 600); });
  report(*a, 600);
  other.join();
  // 1200 kills on a lap of 1000: lap 2 with 200 gone, not lap 3.
  EXPECT_TRUE(eventually([&] {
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
    return m.size() > 12 ? std::vector<std::uint8_t>(m.begin() + 12, m.end()) : std::vector<std::uint8_t>{};
  };
  for (const std::uint16_t type : {0, 1, 2}) {
    SCOPED_TRACE("ranking type " + std::to_string(type));
    EXPECT_TRUE(eventually([&] {
      const auto from_a = rows(ranking(*a, type));
      return from_a.size() > 2 && from_a[0] == 3 && from_a == rows(ranking(*b, type)) &&
             from_a == rows(ranking(*c, type));
    })) << server::test::to_hex(ranking(*a, type)) << " / " << server::test::to_hex(ranking(*b, type));
  }
  EXPECT_TRUE(eventually([&] { return standing(*b).rank == 1 && standing(*a).rank == 2 && standing(*c).rank == 3; }));
}

TEST_F(SharedWorldTest, AChatLineSentOnOneReachesPlayersOnBoth) {
  auto a = join(0, 1);
  auto b = join(1, 2);
  auto c = join(0, 3);
  std::this_thread::sleep_for(300ms);  // the feed is subscribed
  a->data(hex("6c00 0200 6869"));      // "hi"
  for (TestClient* reader : {b.get(), c.get()}) {
    const auto line = reader->next_data(105);
    ASSERT_TRUE(line);
    const std::string text(line->begin(), line->end());
    EXPECT_NE(text.find("hi"), std::string::npos);
    EXPECT_NE(text.find("p1"), std::string::npos);
  }
  // A player joining later finds it in the recent chat, on the other server too.
  auto d = join(1, 4);
  d->data(hex("6e00"));
  const auto history = d->next_data(105);
  ASSERT_TRUE(history);
  EXPECT_NE(std::string(history->begin(), history->end()).find("hi"), std::string::npos);
}

TEST_F(SharedWorldTest, AKilledServerDropsOutOfTheStatusFileAndTheOnlineCount) {
  auto a = join(0, 1);
  auto b1 = join(1, 2);
  auto b2 = join(1, 3);
  EXPECT_TRUE(eventually([&] { return online(*a) == 3; })) << online(*a);
  const std::string port_a = std::to_string(servers_[0].port);
  const std::string port_b = std::to_string(servers_[1].port);
  // A new player goes where there is more room.
  EXPECT_TRUE(eventually([&] { return status_of(*servers_[0].process).find(port_a) != std::string::npos; }))
      << status_of(*servers_[0].process);
  auto a2 = join(0, 4);
  auto a3 = join(0, 5);
  EXPECT_TRUE(eventually([&] { return status_of(*servers_[0].process).find(port_b) != std::string::npos; }))
      << status_of(*servers_[0].process);

  servers_[1].process->stop(SIGKILL);
  EXPECT_TRUE(eventually([&] { return online(*a) == 3; })) << online(*a);
  EXPECT_TRUE(eventually([&] { return status_of(*servers_[0].process).find(port_a) != std::string::npos; }))
      << status_of(*servers_[0].process);
}

TEST_F(SharedWorldTest, TheStoreKilledAndRestartedKeepsWhatWasWrittenAndTakesWhatWaited) {
  auto a = join(0, 1);
  auto b = join(1, 2);
  report(*a, 100);
  ASSERT_TRUE(eventually([&] { return standing(*b).population == 900; }));
  std::this_thread::sleep_for(1500ms);  // past the append-only file's one-second window
  redis_->kill();
  report(*a, 50);  // kept in memory while Redis is away
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(redis_->start()) << redis_->error();
  EXPECT_TRUE(eventually([&] { return standing(*b).population == 850 && standing(*a).population == 850; }))
      << "a sees " << standing(*a).population << ", b sees " << standing(*b).population;
  EXPECT_TRUE(eventually([&] { return standing(*a).total == 150; })) << standing(*a).total;
}

}  // namespace
}  // namespace poromina::sharedworld
