// The server against peers that mean harm, over real loopback sockets: what
// they can make it queue, log and accept is bounded, and the players who
// behave keep being served.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "linkwell/wire/Frame.h"
#include "server/EmbeddedServer.h"
#include "server/LittleEndian.h"
#include "tests/server/LoopbackServerFixture.h"
#include "tests/server/TestClient.h"
#include "tests/server/TestSupport.h"
#include "tests/support/SocketBuffers.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;
using test::guid;
using test::hex;
using test::TestClient;
using Kind = TestClient::Kind;

std::vector<std::uint8_t> frames(Kind kind, const std::vector<std::uint8_t>& body, int count) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < count; ++i) linkwell::wire::append_frame(out, kind, body);
  return out;
}

int count_kind(const std::vector<TestClient::Frame>& list, Kind kind) {
  int n = 0;
  for (const auto& f : list) n += f.kind == static_cast<std::uint8_t>(kind) ? 1 : 0;
  return n;
}

using poromina::testing::largest_send_buffer;

class AbuseTest : public test::LoopbackServerFixture {
 protected:
  ServerConfig base_config() {
    ServerConfig c;
    c.data_dir = dir_.path() / "data";
    c.link.max_rejected_messages = 3;
    c.link.close_linger = 200ms;
    c.link.chat_hold = 0ms;  // floods of lines written as said: the back-pressure is what is tested
    c.world.lap_population.assign(kLapCount, 1'000'000);
    return c;
  }


  // The answer to a login-count request: proof that `c` is still served.
  bool served(TestClient& c) {
    c.data(hex("6d00"));
    return c.next_data(106).has_value();
  }

  std::size_t lines_with(const std::string& part) {
    const std::lock_guard lock(log_mutex_);
    std::size_t n = 0;
    for (const auto& line : log_) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  bool wait_for_line(const std::string& part, std::chrono::milliseconds wait = TestClient::kWait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (lines_with(part) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

};

TEST_F(AbuseTest, BeforeHelloOnlyAFewPingsAreAnsweredAndAStreamCloses) {
  start(base_config());  // 4 PINGs answered, 3 rejected messages close
  auto c = client();
  c->send_raw(frames(Kind::Ping, hex("0102030405060708"), 1000));
  const auto seen = c->until_closed();
  ASSERT_TRUE(seen);
  EXPECT_EQ(count_kind(*seen, Kind::Pong), 4);
  ASSERT_FALSE(seen->empty());
  EXPECT_EQ(seen->back().kind, static_cast<std::uint8_t>(Kind::Bye));
  EXPECT_EQ(seen->back().body, hex("06"));
  // After HELLO a player's PINGs are all answered.
  auto p = player(1);
  p->send_raw(frames(Kind::Ping, hex("0102030405060708"), 20));
  int pongs = 0;
  while (pongs < 20) {
    const auto f = p->next();
    if (!f) break;
    pongs += f->kind == static_cast<std::uint8_t>(Kind::Pong) ? 1 : 0;
  }
  EXPECT_EQ(pongs, 20);
}

TEST_F(AbuseTest, ConnectionsWaitingForHelloAreBounded) {
  ServerConfig config = base_config();
  config.admission.max_unwelcomed_connections = 3;
  start(config);
  std::vector<std::unique_ptr<TestClient>> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(client());
    ASSERT_TRUE(wait_for_line("conn " + std::to_string(i + 1) + ": opened"));
  }
  auto refused = client();
  const auto seen = refused->until_closed();
  ASSERT_TRUE(seen) << "a fourth connection waiting for HELLO was kept";
  EXPECT_TRUE(seen->empty());
  EXPECT_TRUE(wait_for_line("refused 1 connection(s): 3 are already waiting for HELLO"));
  // One of them says HELLO: there is room again, and players are not counted.
  ASSERT_TRUE(waiting[0]->join(guid(1), "one"));
  auto next = player(2);
  EXPECT_TRUE(served(*next));
  EXPECT_TRUE(served(*waiting[0]));
}

TEST_F(AbuseTest, RepeatedLogLinesAreSummarisedPerConnection) {
  ServerConfig config = base_config();
  config.world.kills_per_second = 1;  // nearly every report is capped
  start(config);
  auto p = player(1);
  std::vector<std::uint8_t> flood = frames(Kind::Data, hex("e703 0000"), 3000);  // unknown code 999
  const auto reports = frames(Kind::Data, hex("6800 6400 0d00 0100"), 1000);     // 100 kills each
  flood.insert(flood.end(), reports.begin(), reports.end());
  p->send_raw(flood);
  ASSERT_TRUE(served(*p));
  // One line of each kind so far; the repeats are only counted.
  EXPECT_EQ(lines_with("ignored message"), 1u);
  EXPECT_EQ(lines_with("capped to"), 1u);
  p.reset();  // hang up: the counts are written
  ASSERT_TRUE(wait_for_line("and 2999 more ignored messages in 5 s"));
  EXPECT_TRUE(wait_for_line("and 999 more capped kill reports in 5 s"));
  EXPECT_LT(lines_with("conn 1"), 12u);
}

TEST_F(AbuseTest, ChatFloodIsCutToTheCountdownsPaceAndListenersStay) {
  start(base_config());  // 20 lines a minute, a burst of 5
  auto sender = player(1);
  auto listener = player(2);
  sender->send_raw(frames(Kind::Data, hex("6c00 0200 6869"), 200));
  // The burst comes at once: after the first line, a pause means no more.
  int lines = listener->next_data(105) ? 1 : 0;
  while (lines > 0 && listener->next_data(105, 500ms)) ++lines;
  EXPECT_EQ(lines, 5);
  EXPECT_TRUE(served(*listener));
  EXPECT_TRUE(wait_for_line("chat faster than the countdown allows"));
  const auto end = sender->until_closed();
  ASSERT_TRUE(end);
  ASSERT_FALSE(end->empty());
  EXPECT_EQ(end->back().body, hex("06"));  // rejected messages: the flooder is cut
}

TEST_F(AbuseTest, ListenersThatAreBehindButReadingAreNotCut) {
  ServerConfig config = base_config();
  config.requests.chat_lines_per_minute = 0;  // no chat limit: only back-pressure is at work
  config.link.max_queued_bytes = 2048;
  config.link.max_chat_bytes = 1400;
  start(config);
  auto sender = player(1);
  std::vector<std::unique_ptr<TestClient>> listeners;
  for (int n = 2; n <= 4; ++n) listeners.push_back(player(n, 4096));  // small windows: the socket fills
  std::atomic<bool> burst_over{false};
  std::vector<std::atomic<int>> received(listeners.size());
  std::vector<std::jthread> readers;  // stopped and joined however the test ends
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    readers.emplace_back([&, i](std::stop_token stop) {
      // Behind: they look away for the whole burst, then read again.
      while (!stop.stop_requested() && !burst_over) std::this_thread::sleep_for(1ms);
      while (!stop.stop_requested()) {
        if (listeners[i]->next_data(105, 100ms)) ++received[i];
      }
    });
  }
  // Thousands of long lines at once, megabytes more than the server's socket
  // takes in, so each listener gets more than 2 KiB queued.
  const int lines = static_cast<int>(2 * largest_send_buffer() / 1400 + 1000);
  sender->send_raw(frames(Kind::Data, test::join({hex("6c00 7805"), std::vector<std::uint8_t>(1400, 0x61)}), lines));
  // Its answer comes after all its lines were handled: the burst is over.
  ASSERT_TRUE(served(*sender));
  burst_over = true;
  const auto deadline = std::chrono::steady_clock::now() + TestClient::kWait;
  const auto all_heard = [&] { return std::all_of(received.begin(), received.end(), [](const auto& n) { return n > 0; }); };
  while (!all_heard() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  for (auto& t : readers) t.request_stop();
  readers.clear();
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    SCOPED_TRACE("listener " + std::to_string(i));
    EXPECT_GT(received[i], 0);
    EXPECT_TRUE(served(*listeners[i]));
  }
  EXPECT_EQ(lines_with("not reading"), 0u);
  EXPECT_GT(lines_with("broadcast skipped"), 0u);
}

TEST_F(AbuseTest, APeerThatDoesNotReadItsAnswersIsCutAndTheOthersAreNot) {
  ServerConfig config = base_config();
  config.requests.chat_lines_per_minute = 0;
  config.link.max_queued_bytes = 2048;
  // Long enough that the reading listener's writes never stall so long
  // while its thread waits for a turn on a loaded machine.
  config.link.write_stall = 2s;
  start(config);
  auto sender = player(1);
  auto listener = player(2);
  std::jthread reader([&](std::stop_token stop) {
    while (!stop.stop_requested()) listener->next_data(105, 100ms);
  });
  // Fifty long lines in the history: each request for it is answered with ~20 KB.
  sender->send_raw(frames(Kind::Data, test::join({hex("6c00 9001"), std::vector<std::uint8_t>(400, 0x61)}), 50));
  ASSERT_TRUE(served(*sender));
  // A player that asks for the history again and again and reads nothing,
  // with a small receive window: megabytes of answers no socket buffer takes.
  asio::io_context io;
  asio::ip::tcp::socket deaf(io);
  deaf.open(asio::ip::tcp::v4());
  deaf.set_option(asio::socket_base::receive_buffer_size(4096));
  deaf.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server_->game_port()));
  std::vector<std::uint8_t> stream;
  linkwell::wire::append_frame(stream, Kind::Hello, linkwell::wire::encode_hello({11, guid(9), "deaf"}));
  const auto asks = frames(Kind::Data, hex("6e00"), 500);
  stream.insert(stream.end(), asks.begin(), asks.end());
  asio::error_code ignored;
  asio::write(deaf, asio::buffer(stream), ignored);
  EXPECT_TRUE(wait_for_line("not reading"));
  reader.request_stop();
  reader.join();
  EXPECT_EQ(lines_with("not reading"), 1u);  // the deaf one only
  EXPECT_TRUE(served(*listener));
  EXPECT_TRUE(served(*sender));
}

TEST_F(AbuseTest, NewPlayersFromOneAddressAreBounded) {
  ServerConfig config = base_config();
  config.addresses.new_players_burst = 2;
  config.addresses.new_players_per_minute = 0;
  start(config);
  auto first = player(1);
  auto second = player(2);
  auto third = client();
  third->hello(11, guid(3), "three");
  const auto answer = third->next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, static_cast<std::uint8_t>(Kind::Welcome));
  EXPECT_EQ(answer->body, hex("02"));  // as a full server: the client tries again later
  EXPECT_TRUE(wait_for_line("too many new players from 127.0.0.1"));
  // Players the world knows still come in from there.
  first.reset();
  auto again = player(1);
  EXPECT_TRUE(served(*again));
}

}  // namespace
}  // namespace poromina::server
