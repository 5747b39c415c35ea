// The play command's lines for a person, read from trace events.

#include "app/PlayNarrator.h"

#include <gtest/gtest.h>

#include <sstream>

namespace poromina::app {
namespace {

using Json = engine::Trace::Json;

// The whole output is compared, so an extra line fails just as a missing one does. In the
// population messages the numbers are little-endian: after the two bytes 65 00, the bytes 40 42 0f
// 00 are 0x0F4240, or 1,000,000, and 3f 42 0f 00 is one less. The second message repeats the first
// and adds no line.
TEST(PlayNarrator, OneLineForEachThingAPersonWouldSee) {
  const struct {
    const char* name;
    std::vector<Json> events;
    std::string said;
  } cases[] = {
      {"scene changes", {{{"event", "scene"}, {"name", "startscene"}}, {{"event", "scene"}, {"name", "gamescene"}}},
       "start scene\ngame scene\n"},
      {"connecting",
       {{{"event", "native"}, {"call", "network_start"}, {"args", Json::array({0, "127.0.0.1", "7000"})}}},
       "start scene: connecting to 127.0.0.1:7000\n"},
      {"notice panel under the canvas",
       {{{"event", "spawn"}, {"name", "PanelCannotConnect(Clone)"}, {"path", "Canvas/PanelCannotConnect(Clone)"}}},
       "start scene: notice: cannot connect to the server (Retry tries again)\n"},
      {"a template copy outside the canvas is no panel",
       {{{"event", "spawn"}, {"name", "PanelServerFull(Clone)"}, {"path", "PanelServerFull(Clone)"}}}, ""},
      // SC_POPULATION: 1,000,000 left, 12 points, rank 3, lap 2; then the same again.
      {"population once per new figure",
       {{{"event", "scene"}, {"name", "gamescene"}},
        {{"event", "recv"}, {"hex", "650040420f00000000000c000000030000000200"}},
        {{"event", "recv"}, {"hex", "650040420f00000000000c000000030000000200"}},
        {{"event", "recv"}, {"hex", "65003f420f00000000000d000000030000000200"}}},
       "game scene\ngame scene: 1,000,000 goblins left; you: 12 (rank 3), lap 2\n"
       "game scene: 999,999 goblins left; you: 13 (rank 3), lap 2\n"},
      {"short or other messages say nothing",
       {{{"event", "recv"}, {"hex", "650040420f"}}, {{"event", "recv"}, {"hex", "6a0001000000"}}}, ""},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    // A narrator remembers the figures it has told, so each case needs a new one.
    PlayNarrator narrator(out);
    for (const Json& e : c.events) narrator.on_event(e);
    EXPECT_EQ(out.str(), c.said) << c.name;
  }
}

// The values stand on both sides of a new comma: 999 has none and 1000 has one, 999999 has one and
// 1000000 has two. The last is the largest 64-bit unsigned value, with 20 digits and six commas.
TEST(PlayNarrator, ThousandsAreGrouped) {
  const struct {
    std::uint64_t value;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {999999, "999,999"}, {1000000, "1,000,000"},
               {18446744073709551615ULL, "18,446,744,073,709,551,615"}};
  for (const auto& c : cases) EXPECT_EQ(with_thousands(c.value), c.text);
}

}  // namespace
}  // namespace poromina::app
