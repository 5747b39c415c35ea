// Drill: a hostile server sends the client one message it must drop, a
// hundred thousand times over. The client's stderr says so once and then
// counts; its trace keeps every other event and counts the run, so neither
// grows with the flood. The headless client plays against it throughout.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/drills/DrillClient.h"
#include "tests/drills/HostileServer.h"
#include "tests/support/TempFolder.h"

namespace poromina::drills {
namespace {

using namespace std::chrono_literals;
using Act = HostileServer::Act;

constexpr const char* kAnalysisError = "Packet analysis error!! : By fernwick";

std::size_t lines_holding(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(ClientLogBoundDrill, AFloodOfOneDroppedMessageIsLoggedOnceAndCounted) {
  testing::TempFolder folder("drill-client-log");
  HostileServer server({{Act::DroppedFlood}});
  const std::string script = std::string(kFirstRun) + "wait-scene gamescene 30\nwait 6\n";
  DrillClient client(folder.path(), script, server.status_url());
  ASSERT_TRUE(client.started()) << client.error();
  ASSERT_EQ(client.wait_exit(60s), 0) << client.stderr_text();

  const std::string err = client.stderr_text();
  const auto trace_bytes = std::filesystem::file_size(folder.path() / "trace.jsonl");
  ::testing::Test::RecordProperty("stderr_bytes", static_cast<int>(err.size()));
  ::testing::Test::RecordProperty("trace_bytes", static_cast<int>(trace_bytes));
  std::printf("client stderr: %zu bytes, trace: %ju bytes for %d dropped messages\n", err.size(),
              static_cast<std::uintmax_t>(trace_bytes), HostileServer::kDroppedFloodMessages);
  // The first line, then counts every few seconds: a handful in all.
  EXPECT_GE(lines_holding(err, kAnalysisError), 1u) << err;
  EXPECT_LE(lines_holding(err, kAnalysisError), 5u) << err;
  EXPECT_NE(err.find("more \"Packet analysis error!! : By fernwick\" in 5 s"), std::string::npos) << err;

  // Every dropped message that reached the analysis (the client drains at
  // its frame pace, so not all of them in the run) is in the trace, once or
  // in a count.
  long dropped = 0;
  long written = 0;
  for (const Event& e : client.events()) {
    if (e.is_discarded()) continue;
    if (e.value("event", "") == "log" && e.value("text", "") == kAnalysisError) {
      ++dropped;
      ++written;
    }
    if (e.value("event", "") == "repeated") dropped += e.value("count", 0L);
  }
  ::testing::Test::RecordProperty("dropped_messages_seen", static_cast<int>(dropped));
  EXPECT_GT(dropped, 1000);
  EXPECT_LE(dropped, HostileServer::kDroppedFloodMessages);
  EXPECT_LT(written, 100) << "the run is counted, not written message by message";
}

}  // namespace
}  // namespace poromina::drills
