/*
 * Feeds round-trip samples in microseconds to a fresh average, reads it back in whole
 * milliseconds, and checks that -1 means no sample, both at the start and after a reset.
 */
#include <gtest/gtest.h>

#include "linkwell/SmoothedRtt.h"

namespace linkwell {
namespace {

using std::chrono::microseconds;

TEST(SmoothedRtt, FirstSampleThenEighthSteps) {
  struct Case {
    const char* name;
    std::vector<microseconds> samples;
    std::int64_t ms;
  };
  // For 10'000 then 18'000 the average moves by 8'000 / 8 to 11'000, read as 11.
  const Case cases[] = {
      {"none", {}, -1},
      {"one", {microseconds{10'000}}, 10},
      {"moves by an eighth", {microseconds{10'000}, microseconds{18'000}}, 11},
      {"rounds to nearest", {microseconds{1'499}}, 1},
      {"sub-millisecond", {microseconds{600}}, 1},
      {"falls", {microseconds{80'000}, microseconds{0}}, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmoothedRtt rtt;
    for (const microseconds sample : c.samples) rtt.add(sample);
    EXPECT_EQ(rtt.milliseconds(), c.ms);
    rtt.reset();
    EXPECT_EQ(rtt.milliseconds(), -1);
  }
}

}  // namespace
}  // namespace linkwell
