// Drill: one address holds sockets open without ever saying HELLO, and
// opens them again whenever the server closes them, against the built
// poromina-server; a well-behaved player from another loopback address logs
// in again and again meanwhile, each login awaited under a generous ceiling.
// Also with the server's descriptors all but used up, and on a world file
// holding values no message could have made.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "linkwell/wire/Frame.h"
#include "server/WorldRowSum.h"
#include "tests/drills/DrillServer.h"
#include "tests/support/RunSql.h"
#include "tests/support/TempFolder.h"

namespace poromina::drills {
namespace {

using namespace std::chrono_literals;
using poromina::testing::run_sql;
namespace wire = linkwell::wire;

constexpr const char* kCrowd = "127.0.0.1";
constexpr const char* kGood = "127.0.0.2";
constexpr int kLogins = 10;
constexpr auto kLoginCeiling = 8s;  // the client's own connect gives up after about 10 s

// HELLO from `source`; true once WELCOME 0 comes back within the ceiling.
bool login(std::uint16_t port, const char* source, int n) {
  const int fd = connect_from(source, port);
  if (fd < 0) return false;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(kLoginCeiling).count();
  timeval limit{static_cast<time_t>(ms / 1000), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char guid[40];
  std::snprintf(guid, sizeof guid, "00000000-0000-4000-8000-%012d", n);
  std::vector<std::uint8_t> frame;
  wire::append_frame(frame, wire::Kind::Hello, wire::encode_hello(wire::Hello{11, guid, "good"}));
  bool welcomed = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
  wire::FrameReader reader;
  wire::Frame got;
  bool answered = false;
  while (welcomed && !answered) {
    std::uint8_t buffer[512];
    const ssize_t r = ::recv(fd, buffer, sizeof buffer, 0);
    if (r <= 0) break;
    reader.feed({buffer, static_cast<std::size_t>(r)});
    while (!answered && reader.next(got) == wire::FrameReader::Status::Ready) {
      answered = got.kind == static_cast<std::uint8_t>(wire::Kind::Welcome);
    }
  }
  welcomed = answered && !got.body.empty() && got.body[0] == 0;
  ::close(fd);
  return welcomed;
}

// Keeps `n` silent connections open from one address, opening a new one for
// every one the server closes, until stopped.
class SilentCrowd {
 public:
  SilentCrowd(std::uint16_t port, int n) : thread_([this, port, n] { run(port, n); }) {}
  ~SilentCrowd() {
    stop_ = true;
    thread_.join();
  }
  int opened() const { return opened_; }

 private:
  void run(std::uint16_t port, int n) {
    std::vector<int> fds;
    while (!stop_) {
      while (static_cast<int>(fds.size()) < n && !stop_) {
        const int fd = connect_from(kCrowd, port);
        if (fd < 0) break;
        fds.push_back(fd);
        ++opened_;
      }
      // Those the server closed are opened again.
      std::erase_if(fds, [](int fd) {
        char byte;
        const ssize_t r = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          ::close(fd);
          return true;
        }
        return false;
      });
      std::this_thread::sleep_for(20ms);
    }
    for (const int fd : fds) ::close(fd);
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> opened_{0};
  std::thread thread_;
};

void record_log_size(const DrillServer& server, int crowd_opened) {
  const std::string log = server.log();
  ::testing::Test::RecordProperty("server_log_bytes", static_cast<int>(log.size()));
  ::testing::Test::RecordProperty("crowd_connections_opened", crowd_opened);
  std::printf("server log: %zu bytes for %d connections opened by the crowd\n", log.size(), crowd_opened);
}

TEST(AddressShareDrill, AnAddressHoldingSilentSocketsKeepsNoOneElseOut) {
  testing::TempFolder folder("drill-address-share");
  DrillServer server(folder.path(), "[game]\nhello_timeout_seconds = 2\n");
  ASSERT_TRUE(server.start()) << server.error();
  int welcomed = 0;
  int opened = 0;
  {
    SilentCrowd crowd(server.game_port(), 256);
    std::this_thread::sleep_for(1s);
    for (int i = 0; i < kLogins; ++i) {
      welcomed += login(server.game_port(), kGood, i) ? 1 : 0;
      std::this_thread::sleep_for(300ms);
    }
    opened = crowd.opened();
  }
  EXPECT_EQ(welcomed, kLogins) << server.log();
  EXPECT_EQ(server.stop(SIGTERM), 0);
  record_log_size(server, opened);
  EXPECT_NE(server.log().find("game: from 127.0.0.1 in 5 s: "), std::string::npos) << server.log();
  // A few connections of each 5 s are written whole; not the crowd's thousands.
  std::size_t whole = 0;
  const std::string log = server.log();
  for (auto at = log.find("opened from 127.0.0.1"); at != std::string::npos; at = log.find("opened from 127.0.0.1", at + 1)) ++whole;
  EXPECT_LE(whole, 12u) << log;
}

TEST(AddressShareDrill, SilentSocketsHoldingTheLastDescriptorsGiveWayToAPlayer) {
  testing::TempFolder folder("drill-address-descriptors");
  // The share per address is lifted, so only the descriptors bound the crowd.
  DrillServer server(folder.path(), "[game]\nunwelcomed_connections_per_address = 100000\n");
  ASSERT_TRUE(server.start()) << server.error();
  const rlimit few{160, 160};
  ASSERT_EQ(::prlimit(server.pid(), RLIMIT_NOFILE, &few, nullptr), 0);
  int welcomed = 0;
  {
    SilentCrowd crowd(server.game_port(), 400);
    std::this_thread::sleep_for(1s);
    for (int i = 0; i < kLogins; ++i) welcomed += login(server.game_port(), kGood, i) ? 1 : 0;
  }
  EXPECT_EQ(welcomed, kLogins) << server.log();
  EXPECT_EQ(server.stop(SIGTERM), 0);
  EXPECT_NE(server.log().find("descriptors running out"), std::string::npos) << server.log();
}

TEST(AddressShareDrill, AWorldHoldingValuesNoMessageCouldMakeIsRefusedWithTheRow) {
  struct Case {
    const char* name;
    std::string sql;
    const char* problem;
  };
  // A row as the server would have written it, checksum and all.
  const std::string beyond_tables = "INSERT INTO prefectures (number, points, sum) VALUES (49, 5, " +
                                    std::to_string(server::area_sum("prefectures", 49, 5)) + ")";
  const Case cases[] = {
      {"an area number beyond 16 bits", "INSERT INTO prefectures (number, points) VALUES (70000, 5)",
       "stored prefectures row 70000"},
      {"an area number beyond the tables", beyond_tables,
       "stored prefectures row is 49, outside 1..48 (game.max_prefecture)"},
      {"a negative population", "UPDATE counters SET value = -5 WHERE name = 'population'",
       "stored counter population has value -5"},
      {"text in an integer column", "UPDATE counters SET value = 'many' WHERE name = 'population'",
       "stored counter population has value 'many', not an integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder("drill-world-values");
    DrillServer server(folder.path());
    ASSERT_TRUE(server.start()) << server.error();  // a new world, saved
    ASSERT_TRUE(login(server.game_port(), kGood, 1));
    ASSERT_EQ(server.stop(SIGTERM), 0);
    run_sql(folder.path() / "world" / "world.sqlite3", c.sql);
    std::string error;
    const auto again = e2e::ChildProcess::spawn(
        {POROMINA_SERVER_EXE, "--listen", "127.0.0.1:0", "--http", "127.0.0.1:0", "--data-dir",
         (folder.path() / "world").string()},
        folder.path() / "again.out", folder.path() / "again.log", &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->wait_for(20s), 1);
    const std::string log = e2e::read_file(folder.path() / "again.log");
    EXPECT_NE(log.find(c.problem), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace poromina::drills
