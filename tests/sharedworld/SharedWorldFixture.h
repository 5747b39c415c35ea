/*
 * Starts a Redis and two game servers that share it as their store, then lets a test act as
 * players against either one. SetUp brings up Redis, writes one settings file and starts the
 * servers, whose index in servers_ is the number that join and console take. The static helpers
 * each send one request over a player's connection, and those that expect an answer pick out the
 * reply by its message type. A change made through one server takes time to show on the other, so
 * checks across servers belong inside eventually.
 */
#pragma once
// Two or more poromina-server processes on a redis-server of the test's own,
// and the players' side of the protocol to watch them with.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/LittleEndian.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/ServerProcess.h"
#include "tests/server/TestClient.h"
#include "tests/server/TestSupport.h"
#include "tests/sharedworld/RedisProcess.h"

namespace poromina::sharedworld {

using namespace std::chrono_literals;
using server::test::guid;
using server::test::hex;
using server::test::TestClient;

constexpr auto kSettle = 8s;  // longest a shared change may take to show everywhere here

// All zeros also stands for a reply that was missing or too short, so a zero alone does not prove
// the server answered.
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
  std::filesystem::path data_dir;  // where its console's socket is
};

class SharedWorldFixture : public ::testing::Test {
 protected:
  // The order matters: the servers are given the Redis URL and the settings path on their command
  // line, so both must exist before the loop. A failed ASSERT leaves servers_ empty.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    redis_ = std::make_unique<RedisProcess>(dir_.path() / "redis", redis_password());
    ASSERT_TRUE(redis_->start()) << redis_->error();
    std::ofstream(dir_.path() / "server.toml") << settings();
    for (int i = 0; i < 2; ++i) servers_.push_back(start_server(i));
  }

  // The servers' settings file; a test may ask for other ones.
  virtual std::string settings() const {
    return "[world]\npopulation = 1000\nkills_per_second = 10000\n"
           "[storage]\nflush_interval_ms = 100\n"
           "[status]\npublic_host = \"127.0.0.1\"\n";
  }
  virtual std::string redis_password() const { return {}; }

  GameServerOnRedis start_server(int n) {
    // The running count keeps folders apart when a server is started again: after SetUp,
    // start_server(0) uses server0-2, so the wait below cannot match a line from an earlier log.
    const auto folder = dir_.path() / ("server" + std::to_string(n) + "-" + std::to_string(started_++));
    std::filesystem::create_directories(folder);
    GameServerOnRedis s;
    s.data_dir = folder / "data";
    s.process = std::make_unique<e2e::ServerProcess>(
        folder, folder / "data",
        std::vector<std::string>{"--config", (dir_.path() / "server.toml").string(), "--store", redis_->url()});
    EXPECT_FALSE(s.process->status_url().empty()) << s.process->error();
    const auto line = e2e::wait_for_line(folder / "server.log", "game: listening on 127.0.0.1:", 5s);
    EXPECT_TRUE(line);
    // Without the line the failure is recorded but the server is still returned, with port 0.
    if (line) s.port = static_cast<std::uint16_t>(std::stoi(*line));
    return s;
  }

  // The operator's console against one server; its output in console.out and console.err.
  int console(int server, const std::vector<std::string>& command) {
    std::vector<std::string> argv{POROMINA_SERVER_EXE, "admin", "--data-dir", servers_[server].data_dir.string()};
    argv.insert(argv.end(), command.begin(), command.end());
    std::string why;
    auto child = e2e::ChildProcess::spawn(argv, dir_.path() / "console.out", dir_.path() / "console.err", &why);
    EXPECT_TRUE(child) << why;
    // -1 means the command could not be started or gave no exit code within 60 seconds.
    return child ? child->wait_for(std::chrono::seconds(60)).value_or(-1) : -1;
  }

  std::unique_ptr<TestClient> join(int server, int player) {
    auto c = std::make_unique<TestClient>(servers_[server].port);
    EXPECT_TRUE(c->join(guid(player), std::string("p") + std::to_string(player)));
    return c;
  }

  static Standing standing(TestClient& c) {
    c.data(hex("6700"));
    const auto reply = c.next_data(101);
    // The last field read is two bytes at offset 18, hence at least 20 bytes.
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
    // Only the low byte of the type is sent, so values above 255 would be cut.
    request.push_back(static_cast<std::uint8_t>(type));
    request.push_back(0);
    c.data(request);
    return c.next_data(102).value_or(std::vector<std::uint8_t>{});
  }

  static void report(TestClient& c, std::uint16_t kills) {
    std::vector<std::uint8_t> m = hex("6800");
    // Low byte first: 300 kills go out as 2c 01.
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
    // One last try, for a condition that came true during the final sleep.
    return done();
  }

  // Members are destroyed in reverse order: the servers go before their Redis, and the folder
  // holding everyone's files goes last.
  server::test::TempDir dir_;
  std::unique_ptr<RedisProcess> redis_;
  std::vector<GameServerOnRedis> servers_;
  int started_ = 0;
};

}  // namespace poromina::sharedworld
