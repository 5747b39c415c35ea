// The status file while slow clients hold connections: clients that trickle
// their request a byte at a time, or say nothing, must not keep it from the
// phones that want it, and one address cannot hold more than its share.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include <asio.hpp>

#include "server/Logger.h"
#include "server/StatusHttpServer.h"
#include "tests/server/StatusServerFixture.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A client from `source` (another loopback address than the fetch's) that
// sends its request head one byte at a time and never finishes it.
class Trickler {
 public:
  Trickler(asio::io_context& io, const std::string& source, std::uint16_t port)
      : socket_(io), ok_(test::connect_from(socket_, source, port)) {}
  bool ok() const { return ok_; }
  // False once the server has closed the connection.
  bool send_one_byte() {
    static const std::string head = "GET /minformation/mossbank11.txt HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    const char byte = sent_ < head.size() ? head[sent_] : 'a';
    ++sent_;
    asio::error_code ec;
    asio::write(socket_, asio::buffer(&byte, 1), ec);
    return !ec && !closed_by_peer();
  }
  bool closed_by_peer() {
    socket_.non_blocking(true);
    char sink[64];
    asio::error_code ec;
    socket_.read_some(asio::buffer(sink), ec);
    socket_.non_blocking(false);
    return ec && ec != asio::error::would_block;
  }

 private:
  asio::ip::tcp::socket socket_;
  std::size_t sent_ = 0;
  bool ok_ = false;
};

using StatusGateTest = StatusServerFixture;

TEST_F(StatusGateTest, TricklingClientsDoNotKeepTheFileFromOthers) {
  StatusConfig config;  // 16 workers, 8 connections per address, 10 s each
  start(config);
  asio::io_context io;
  std::vector<std::unique_ptr<Trickler>> slow;
  // From two addresses: more than the old four workers, fewer than the per-address bound each.
  for (const char* source : {"127.0.0.2", "127.0.0.3"}) {
    for (int i = 0; i < 6; ++i) {
      slow.push_back(std::make_unique<Trickler>(io, source, http_->port()));
      ASSERT_TRUE(slow.back()->ok());
    }
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (auto& t : slow) t->send_one_byte();
      std::this_thread::sleep_for(200ms);
    }
  });
  std::this_thread::sleep_for(500ms);  // the slow ones have started their requests
  // Were the slow ones in the way, the file would wait for their time to run out.
  const auto before = Clock::now();
  EXPECT_EQ(fetch(config.request_timeout - 1s), "0\n127.0.0.1\n7000\n");
  EXPECT_LT(Clock::now() - before, config.request_timeout);
  stop = true;
  trickle.join();
}

TEST_F(StatusGateTest, OneAddressHoldsItsShareAndEachConnectionItsTime) {
  StatusConfig config;
  config.connections_per_address = 3;
  config.request_timeout = 1s;
  start(config);
  asio::io_context io;
  std::vector<std::unique_ptr<Trickler>> slow;
  for (int i = 0; i < 5; ++i) {
    slow.push_back(std::make_unique<Trickler>(io, "127.0.0.2", http_->port()));
    ASSERT_TRUE(slow.back()->ok());
  }
  std::this_thread::sleep_for(200ms);
  int refused = 0;
  for (auto& t : slow) refused += t->send_one_byte() ? 0 : 1;
  EXPECT_EQ(refused, 2);  // over the share: closed at once
  // The rest are cut when their time is up, however busy they look.
  const auto deadline = Clock::now() + 3s;
  int open = 3;
  while (open > 0 && Clock::now() < deadline) {
    open = 0;
    for (auto& t : slow) open += t->send_one_byte() ? 1 : 0;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(open, 0);
  EXPECT_EQ(fetch(2s), "0\n127.0.0.1\n7000\n");
}

}  // namespace
}  // namespace poromina::server
