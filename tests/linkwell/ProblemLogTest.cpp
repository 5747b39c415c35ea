#include <gtest/gtest.h>

#include <string>

#include "linkwell/Log.h"

namespace linkwell {
namespace {

TEST(ProblemLog, NumbersDoNotMakeANewKind) {
  struct Case {
    std::string what;
    std::string kind;
  };
  const Case cases[] = {
      {"DATA of 1512 bytes dropped", "linkwell[3]: DATA of # bytes dropped"},
      {"DATA of 9 bytes dropped", "linkwell[3]: DATA of # bytes dropped"},
      {"cannot connect to 127.0.0.1:41873: refused", "linkwell[3]: cannot connect to #.#.#.#:#: refused"},
      {"no WELCOME in time", "linkwell[3]: no WELCOME in time"},
  };
  for (const Case& c : cases) EXPECT_EQ(problem_kind(3, c.what), c.kind) << c.what;
}

// A server that sends a stream of bad frames must not fill the player's disk.
TEST(ProblemLog, AFloodOfOneProblemIsWrittenOnceThenCounted) {
  constexpr int kSlot = 7071;  // a slot no other case of this binary reports on
  testing::internal::CaptureStderr();
  for (int i = 0; i < 10000; ++i) log_problem(kSlot, "DATA of " + std::to_string(1000 + i % 600) + " bytes dropped");
  log_problem(kSlot, "no WELCOME in time");
  flush_problems();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "linkwell[7071]: DATA of 1000 bytes dropped\n"
            "linkwell[7071]: no WELCOME in time\n"
            "and 9999 more \"linkwell[7071]: DATA of # bytes dropped\" in 5 s\n");
}

}  // namespace
}  // namespace linkwell
