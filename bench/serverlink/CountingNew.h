#pragma once
// Every heap allocation of this executable is counted, so a benchmark can
// report how many a piece of work made.

#include <cstdint>

namespace poromina::bench {

std::uint64_t allocations_so_far();

}  // namespace poromina::bench
