// Drill: a hostile server. After the welcome it sends broken and wrong
// frames and messages, then floods DATA, then floods PINGs while it reads
// nothing, then cuts a frame in half. The client keeps running at its frame
// pace, logs every refused message once, keeps its memory bounded, gives up
// on the link that does not read, and comes back into play each time.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/drills/DrillClient.h"
#include "tests/drills/HostileServer.h"
#include "tests/drills/ProcessMemory.h"
#include "tests/support/TempFolder.h"

namespace poromina::drills {
namespace {

using namespace std::chrono_literals;
using Act = HostileServer::Act;

constexpr int kDisconnected = 13;
constexpr const char* kAnalysisError = "Packet analysis error!! : By fernwick";
// The flood's messages carry the code 0x0400, little-endian first.
constexpr const char* kFloodPrefix = "0004";
// Far below the gigabytes an unbounded link reached, far above what the
// sanitizer build needs to run the client.
constexpr std::uint64_t kMemoryLimitKib = 600 * 1024;

// Samples the peak resident memory of a process until told to stop.
class MemoryWatch {
 public:
  explicit MemoryWatch(pid_t pid)
      : thread_([this, pid] {
          while (!stop_) {
            if (const auto m = process_memory(pid)) peak_ = std::max<std::uint64_t>(peak_, m->peak_kib);
            std::this_thread::sleep_for(50ms);
          }
        }) {}
  ~MemoryWatch() { finish(); }
  std::uint64_t finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> peak_{0};
  std::thread thread_;
};

// Scenes and link codes with their times, to read when a drill is slow.
std::string timeline(const std::vector<Event>& events) {
  std::string out;
  for (const Event& e : events) {
    if (e.is_discarded()) continue;
    const std::string kind = e.value("event", "");
    const bool code = kind == "native" && e.value("call", "") == "network_info";
    if (kind != "scene" && !code && !(kind == "native" && e.value("call", "") == "network_start")) continue;
    out += std::to_string(e.value("t", 0.0)) + " " + (kind == "scene" ? e.value("name", "") : e.dump()) + "\n";
  }
  return out;
}

// The most the link hands over in one frame: it takes in at most 256
// messages between two polls of its codes and holds at most 256 unread.
constexpr int kMostInOneFrame = 2 * 256;

struct Pace {
  double frames_per_second = 0;  // recorded, not checked: it follows the machine
  double longest_frame = 0;      // seconds between the first messages of two frames in a row
  int messages = 0;
  int frames = 0;                // frames that drained some of the flood
  int most_in_one_frame = 0;
};

// How the frame loop went while the flood's messages were being drained.
Pace flood_pace(const std::vector<Event>& events) {
  const Event* first = nullptr;
  const Event* last = nullptr;
  Pace pace;
  int in_this_frame = 0;
  for (const Event& e : events) {
    if (e.is_discarded() || e.value("event", "") != "recv" || e.value("hex", "").rfind(kFloodPrefix, 0) != 0) continue;
    if (last && e.value("frame", 0) == last->value("frame", 0) + 1) {
      pace.longest_frame = std::max(pace.longest_frame, e.value("t", 0.0) - last->value("t", 0.0));
    }
    if (!first) first = &e;
    if (!last || e.value("frame", 0) != last->value("frame", 0)) {
      last = &e;
      ++pace.frames;
      in_this_frame = 0;
    }
    pace.most_in_one_frame = std::max(pace.most_in_one_frame, ++in_this_frame);
    ++pace.messages;
  }
  if (!first || first == last) return pace;
  const double seconds = last->value("t", 0.0) - first->value("t", 0.0);
  const double frames = last->value("frame", 0) - first->value("frame", 0);
  pace.frames_per_second = seconds > 0 ? frames / seconds : 0;
  return pace;
}

TEST(HostileServerDrill, ClientSurvivesBrokenFramesFloodsAndCutsAndComesBack) {
  testing::TempFolder folder("drill-hostile");
  HostileServer server({{Act::BadMessages, Act::DataFlood, Act::PingFlood}, {Act::CutMidFrame}});
  const std::string script = std::string(kFirstRun) +
                             "wait-scene gamescene 30\n"
                             "wait-scene startscene 30\n"  // the PING flood killed the link
                             "wait-scene gamescene 30\n"
                             "wait-scene startscene 30\n"  // the cut frame
                             "wait-scene gamescene 30\n"
                             "wait 0.5\n";
  DrillClient client(folder.path(), script, server.status_url());
  ASSERT_TRUE(client.started()) << client.error();
  MemoryWatch memory(client.pid());
  const auto started = std::chrono::steady_clock::now();
  const auto status = client.wait_exit(120s);
  const auto took = std::chrono::steady_clock::now() - started;
  const std::uint64_t peak_kib = memory.finish();
  ASSERT_EQ(status, 0) << client.stderr_text() << timeline(client.events());
  EXPECT_LT(peak_kib, kMemoryLimitKib);
  EXPECT_EQ(server.connections(), 3);

  const auto& events = client.events();
  int logged = 0;
  int disconnects = 0;
  for (const Event& e : events) {
    if (e.is_discarded()) continue;
    if (e.value("event", "") == "log" && e.value("text", "") == kAnalysisError) ++logged;
    // A run of the same dropped message is one count in the trace.
    if (e.value("event", "") == "repeated") logged += e.value("count", 0);
    if (info_code(kDisconnected)(e)) ++disconnects;
  }
  EXPECT_GT(server.logged_messages_sent(), 0);
  EXPECT_EQ(logged, server.logged_messages_sent());
  EXPECT_EQ(disconnects, 2);
  const Pace pace = flood_pace(events);
  ::testing::Test::RecordProperty("client_peak_kib", static_cast<int>(peak_kib));
  ::testing::Test::RecordProperty("run_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  ::testing::Test::RecordProperty("flood_frames_per_second", static_cast<int>(pace.frames_per_second));
  ::testing::Test::RecordProperty("flood_longest_frame_ms", static_cast<int>(pace.longest_frame * 1000));
  // Nothing of the flood is lost, and no frame drains it all: the loop goes
  // on, a bounded share of the flood each frame, however fast the machine.
  EXPECT_EQ(pace.messages, HostileServer::kFloodMessages);
  EXPECT_LE(pace.most_in_one_frame, kMostInOneFrame);
  EXPECT_GE(pace.frames, HostileServer::kFloodMessages / kMostInOneFrame);
}

}  // namespace
}  // namespace poromina::drills
