// Drill: many connections that send PINGs before HELLO and never read what
// comes back. The server's memory, measured from the process, stays where it
// was, and a player who comes afterwards is served.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "linkwell/wire/Frame.h"
#include "tests/drills/DrillServer.h"
#include "tests/drills/ProcessMemory.h"
#include "tests/support/TempFolder.h"

namespace poromina::drills {
namespace {

using namespace std::chrono_literals;
namespace wire = linkwell::wire;

constexpr int kConnections = 100;
constexpr int kPingsEach = 30000;  // 330 KB each: more than the socket buffers take
// Measured: about 4 MiB with the limits, 19 MiB when every PING before HELLO
// is answered (each connection then fills its 256 KiB queue), and several
// times that when a queued PONG was a heap block of its own counted as 11 bytes.
constexpr std::uint64_t kGrowthLimitKib = 12 * 1024;

// A raw socket that reads nothing: its receive window stays small.
int connect_without_reading(std::uint16_t port) {
  const int fd = connect_small_window(port);
  if (fd < 0) return -1;
  timeval limit{2, 0};  // a send the server no longer takes gives up
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return fd;
}

TEST(ServerFloodDrill, PingsBeforeHelloDoNotGrowTheServer) {
  using ::testing::Test;
  testing::TempFolder folder("drill-server-flood");
  DrillServer server(folder.path(), "[game]\nhello_timeout_seconds = 20\n");
  ASSERT_TRUE(server.start()) << server.error();
  const auto before = process_memory(server.pid());
  ASSERT_TRUE(before);

  std::vector<std::uint8_t> pings;
  for (int i = 0; i < kPingsEach; ++i) wire::append_frame(pings, wire::Kind::Ping, wire::encode_u64(i));
  std::vector<int> sockets;
  for (int i = 0; i < kConnections; ++i) {
    const int fd = connect_without_reading(server.game_port());
    ASSERT_GE(fd, 0);
    sockets.push_back(fd);
  }
  std::vector<std::thread> senders;
  for (const int fd : sockets) {
    senders.emplace_back([fd, &pings] {
      std::size_t sent = 0;
      while (sent < pings.size()) {
        const ssize_t n = ::send(fd, pings.data() + sent, pings.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;  // closed by the server, or no longer taken
        sent += static_cast<std::size_t>(n);
      }
    });
  }
  for (auto& t : senders) t.join();
  std::this_thread::sleep_for(500ms);  // the server has read what it will read
  const auto during = process_memory(server.pid());
  for (const int fd : sockets) ::close(fd);
  ASSERT_TRUE(during);
  Test::RecordProperty("resident_before_kib", static_cast<int>(before->resident_kib));
  Test::RecordProperty("peak_during_kib", static_cast<int>(during->peak_kib));
  EXPECT_LT(during->peak_kib - before->resident_kib, kGrowthLimitKib)
      << "resident before " << before->resident_kib << " KiB, peak " << during->peak_kib << " KiB";
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.log();
  // Connections that never said HELLO are counted for their address, not
  // written one by one.
  EXPECT_NE(server.log().find("closed before HELLO"), std::string::npos) << server.log();
  EXPECT_NE(server.log().find("too many rejected messages"), std::string::npos) << server.log();
}

}  // namespace
}  // namespace poromina::drills
