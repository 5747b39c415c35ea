// Repeated log lines of one connection: the first of a kind is written, the
// repeats of the next 5 s become one count, written when the window is over
// whether or not more repeats come, or when the connection closes.

#include "server/ConnectionLogSummary.h"

#include <gtest/gtest.h>

namespace poromina::server {
namespace {

using namespace std::chrono_literals;
using Clock = ConnectionLogSummary::Clock;

TEST(ConnectionLogSummary, RepeatsBecomeACountEveryFewSeconds) {
  std::vector<std::string> written;
  ConnectionLogSummary summary([&](std::string_view line) { written.emplace_back(line); });
  const Clock::time_point t0{};
  struct Step {
    std::chrono::milliseconds at;
    const char* kind;  // nullptr: the watchdog wakes and flushes what is due
    std::vector<std::string> new_lines;
  };
  const Step steps[] = {
      {0ms, "ignored", {"line ignored 0"}},
      {100ms, "ignored", {}},
      {200ms, "capped", {"line capped 200"}},  // another kind has its own window
      {900ms, "ignored", {}},
      {4900ms, nullptr, {}},
      {5000ms, nullptr, {"and 2 more ignored in 5 s"}},
      {6000ms, "ignored", {}},  // a new window opened at the flush
      {6500ms, "capped", {"line capped 6500"}},  // no repeats, no count: its window just ended
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.at.count()) + " ms");
    const std::size_t before = written.size();
    const auto now = t0 + s.at;
    if (s.kind) {
      summary.note(s.kind, std::string("line ") + s.kind + " " + std::to_string(s.at.count()), now);
    } else {
      summary.flush_due(now);
    }
    const std::vector<std::string> added(written.begin() + static_cast<std::ptrdiff_t>(before), written.end());
    EXPECT_EQ(added, s.new_lines);
  }
  summary.flush();  // the connection closes
  EXPECT_EQ(written.back(), "and 1 more ignored in 5 s");
}

TEST(ConnectionLogSummary, SaysWhenTheNextCountIsDue) {
  std::vector<std::string> written;
  ConnectionLogSummary summary([&](std::string_view line) { written.emplace_back(line); });
  const Clock::time_point t0{};
  EXPECT_EQ(summary.flush_due(t0), Clock::time_point::max());
  EXPECT_FALSE(summary.note("k", "first", t0));
  EXPECT_TRUE(summary.note("k", "second", t0 + 1s));   // a count starts: the watchdog must wake
  EXPECT_FALSE(summary.note("k", "third", t0 + 2s));   // it is already waking
  EXPECT_EQ(summary.flush_due(t0 + 3s), t0 + 5s);
  EXPECT_EQ(written, std::vector<std::string>{"first"});
}

}  // namespace
}  // namespace poromina::server
