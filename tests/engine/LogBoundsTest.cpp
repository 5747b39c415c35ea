// The client's log and trace under a peer that repeats itself: the engine
// log writes a text to its sinks once and then a count; the trace keeps every
// event but counts a run of the same dropped message.

#include <gtest/gtest.h>

#include "platform/engine/Trace.h"
#include "tests/support/EngineFixture.h"

namespace poromina::engine {
namespace {

using Json = Trace::Json;

// One received message as the server link traces it.
void message(Trace& trace, const std::string& hex, bool dropped) {
  trace.begin_message();
  trace.emit("recv", {{"hex", hex}});
  if (dropped) trace.emit("log", {{"text", "Packet analysis error!! : By fernwick"}});
  trace.end_message(dropped);
}

std::vector<std::string> shape(const Trace& trace) {
  std::vector<std::string> out;
  for (const Json& e : trace.captured()) {
    std::string s = e["event"].get<std::string>();
    if (e.contains("hex")) s.append(" ").append(e["hex"].get<std::string>());
    if (e.contains("count")) s.append(" ").append(std::to_string(e["count"].get<int>()));
    out.push_back(s);
  }
  return out;
}

TEST(TraceRepeats, ARunOfTheSameDroppedMessageIsWrittenOnceThenCounted) {
  struct Step {
    const char* hex;
    bool dropped;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"a run, then another message",
       {{"6500", true}, {"6500", true}, {"6500", true}, {"6a00", false}},
       {"recv 6500", "log", "repeated 2", "recv 6a00"}},
      {"a handled message is never counted", {{"6a00", false}, {"6a00", false}}, {"recv 6a00", "recv 6a00"}},
      {"a different dropped message ends the run",
       {{"6500", true}, {"6500", true}, {"6501", true}, {"6500", true}},
       {"recv 6500", "log", "repeated 1", "recv 6501", "log", "recv 6500", "log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trace trace;
    trace.capture_in_memory(true);
    for (const Step& s : c.steps) message(trace, s.hex, s.dropped);
    trace.flush_repeats();
    EXPECT_EQ(shape(trace), c.written);
  }
}

TEST(TraceRepeats, EventsOutsideAMessageAreWrittenAtOnce) {
  Trace trace;
  trace.capture_in_memory(true);
  message(trace, "6500", true);
  message(trace, "6500", true);
  trace.emit("scene", {{"name", "startscene"}});
  message(trace, "6500", true);
  trace.flush_repeats();
  // The scene event is written in its place; the run goes on across it.
  EXPECT_EQ(shape(trace), (std::vector<std::string>{"recv 6500", "log", "scene", "repeated 2"}));
}

class EngineLog : public poromina::testing::EngineFixture {};

TEST_F(EngineLog, ARepeatedTextReachesTheSinksOnceThenAsACount) {
  std::vector<std::string> written;
  engine.add_log_sink([&written](std::string_view line) { written.emplace_back(line); });
  for (int i = 0; i < 1000; ++i) engine.log("Packet analysis error!! : By fernwick");
  engine.log("another problem");
  step();
  EXPECT_EQ(written, (std::vector<std::string>{"Packet analysis error!! : By fernwick", "another problem"}));
  engine.flush_log();  // at the end of a run, or once the 5 s are over
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[2], "and 999 more \"Packet analysis error!! : By fernwick\" in 5 s");
  // The trace still has every line.
  std::size_t traced = 0;
  for (const auto& e : engine.trace().captured()) traced += e["event"] == "log" ? 1u : 0u;
  EXPECT_EQ(traced, 1001u);
}

}  // namespace
}  // namespace poromina::engine
