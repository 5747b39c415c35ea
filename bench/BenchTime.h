#pragma once
// The minimum time of a benchmark that needs longer runs than the default.
// The test command's short run of every benchmark (POROMINA_BENCH_SHORT set)
// only checks that each one still runs, so there it shrinks to almost nothing.

#include <cstdlib>

namespace poromina::bench {

inline double min_time(double seconds) {
  constexpr double kShortRun = 0.001;
  return std::getenv("POROMINA_BENCH_SHORT") != nullptr ? kShortRun : seconds;
}

}  // namespace poromina::bench
