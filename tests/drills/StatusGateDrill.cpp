// Drill: slow clients against the built poromina-server's status file. Slow
// POST bodies, and slow request heads from more addresses than every place
// the gate has, while a phone from 127.0.0.1 fetches the file again and
// again; each fetch is awaited under a generous ceiling, not timed.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/drills/DrillServer.h"
#include "tests/support/TempFolder.h"

namespace poromina::drills {
namespace {

using namespace std::chrono_literals;

constexpr int kFetches = 5;
constexpr int kCeilingSeconds = 8;  // the client's status timeout is 10 s

std::string source_address(int n) { return "127.0.1." + std::to_string(1 + n); }

int fetched(const DrillServer& server) {
  int served = 0;
  for (int i = 0; i < kFetches; ++i) {
    httplib::Client http("127.0.0.1", server.http_port());
    http.set_connection_timeout(kCeilingSeconds);
    http.set_read_timeout(kCeilingSeconds);
    const auto r = http.Get("/minformation/mossbank11.txt");
    served += r && r->status == 200 && r->body.rfind("0\n127.0.0.1\n", 0) == 0 ? 1 : 0;
  }
  return served;
}

TEST(StatusGateDrill, SlowBodiesAndSlowHeadsLeaveTheFileToOthers) {
  struct Case {
    const char* name;
    int connections;
    int addresses;
    std::string first;  // sent once, then nothing
  };
  const Case cases[] = {
      {"16 slow POST bodies from 2 addresses", 16, 2, "POST /minformation/mossbank11.txt HTTP/1.1\r\nContent-Length: 100000\r\n\r\nab"},
      {"640 slow heads from 80 addresses", 640, 80, "GET /minformation/mossbank11.txt HTTP/1.1\r\nX-Slow: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder("drill-status-gate");
    DrillServer server(folder.path());
    ASSERT_TRUE(server.start()) << server.error();
    std::vector<int> slow;
    for (int i = 0; i < c.connections; ++i) {
      const std::string source = source_address(i % c.addresses);
      const int fd = connect_from(source.c_str(), server.http_port());
      ASSERT_GE(fd, 0);
      ::send(fd, c.first.data(), c.first.size(), MSG_NOSIGNAL);
      slow.push_back(fd);
    }
    EXPECT_EQ(fetched(server), kFetches) << server.log();
    for (const int fd : slow) ::close(fd);
    EXPECT_EQ(server.stop(SIGTERM), 0);
  }
}

}  // namespace
}  // namespace poromina::drills
