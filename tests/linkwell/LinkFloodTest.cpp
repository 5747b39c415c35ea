// The link against a server that floods it: PINGs it never reads the answers
// to, and DATA faster than the client drains. What the link holds for either
// stays bounded, and of the DATA nothing is lost.

#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

#include "linkwell/LinkwellTuning.h"
#include "serverlink/native_link/linkwell.h"
#include "tests/linkwell/FakeServer.h"

namespace linkwell::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kSlot = 0;
// None runs out during a test, however slow the machine.
constexpr Timeouts kLong{.connect = 60s, .welcome = 60s, .silence = 60s, .idle_ping = 60s, .close_grace = 60s};
// The server's sockets take in only this much unread, so what it does not
// read piles up in the link after kilobytes rather than megabytes.
constexpr int kSmallWindow = 4096;
// What the link holds unread before it stops reading, and so at most what
// one poll round can get besides what was already there.
constexpr int kInboxLimit = 256;

class LinkFloodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_timeouts_for_tests(kLong);
    ASSERT_EQ(network_init(kSlot, "guid-7", "Mina", 11), 1);
  }
  void TearDown() override { network_close(kSlot); }

  std::optional<FakePeer> authenticate() {
    if (network_start(kSlot, "127.0.0.1", server_.port().c_str()) != 1) return std::nullopt;
    std::optional<FakePeer> peer = server_.accept_hello();
    if (!peer || !peer->welcome(0)) return std::nullopt;
    const auto deadline = Clock::now() + kPatience;
    int codes = 0;
    while (codes < 2 && Clock::now() < deadline) {
      if (network_info(kSlot) != 0) ++codes;
      std::this_thread::sleep_for(1ms);
    }
    return codes == 2 ? std::move(peer) : std::nullopt;
  }

  FakeServer server_{kSmallWindow};
};

Bytes repeated_frames(wire::Kind kind, const Bytes& body, int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) wire::append_frame(out, kind, body);
  return out;
}

TEST_F(LinkFloodTest, AServerThatPingsButNeverReadsIsADeadLink) {
  std::optional<FakePeer> peer = authenticate();
  ASSERT_TRUE(peer);
  // PINGs whose PONGs nobody takes: past the small socket buffers they can
  // only pile up in the link. Stopped and joined however the test ends.
  std::jthread flood([&](std::stop_token stop) {
    const Bytes chunk = repeated_frames(wire::Kind::Ping, Bytes(8, 7), 4096);
    while (!stop.stop_requested() && peer->write_raw(chunk)) {
    }
  });
  std::int32_t code = 0;
  const auto deadline = Clock::now() + kPatience;
  while (code == 0 && Clock::now() < deadline) {
    code = network_info(kSlot);
    std::this_thread::sleep_for(1ms);
  }
  flood.request_stop();
  EXPECT_EQ(code, LINKWELL_INFO_D_CONNECTED);
}

TEST_F(LinkFloodTest, ADataFloodIsDrainedInBoundedRoundsAndNothingIsLost) {
  std::optional<FakePeer> peer = authenticate();
  ASSERT_TRUE(peer);
  constexpr int kMessages = 20000;
  std::jthread flood([&] {
    Bytes stream;
    for (int i = 0; i < kMessages; ++i) {
      const Bytes body{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0x55};
      wire::append_frame(stream, wire::Kind::Data, body);
    }
    peer->write_raw(stream);
  });
  // The client is slow to start draining: everything has arrived meanwhile.
  std::this_thread::sleep_for(300ms);
  int received = 0;
  int largest_round = 0;
  bool in_order = true;
  std::uint8_t buffer[LINKWELL_MAX_MESSAGE];
  const auto deadline = Clock::now() + kPatience;
  while (received < kMessages && Clock::now() < deadline) {
    network_info(kSlot);  // one frame of the client: codes first, then the drain
    int round = 0;
    std::int32_t n = 0;
    while ((n = network_recv(kSlot, buffer, LINKWELL_MAX_MESSAGE)) > 0) {
      const int seq = buffer[0] | (buffer[1] << 8);
      in_order = in_order && n == 3 && seq == (received & 0xffff);
      ++received;
      ++round;
    }
    largest_round = std::max(largest_round, round);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(received, kMessages);
  EXPECT_TRUE(in_order);
  EXPECT_LE(largest_round, 2 * kInboxLimit);
}

}  // namespace
}  // namespace linkwell::test
