#pragma once
// The simulated provider's chance draws, shared by its adverts and made on
// its own thread.

#include <cstdint>
#include <mutex>
#include <random>

namespace poromina::platform {

struct SimulatedAdDraws {
  explicit SimulatedAdDraws(std::uint64_t seed) : rng(seed) {}

  // True with probability `rate` (0 never, 1 always).
  bool happens(double rate) {
    if (rate <= 0.0) return false;
    if (rate >= 1.0) return true;
    const std::lock_guard lock(mutex);
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < rate;
  }

  std::mutex mutex;
  std::mt19937_64 rng;
};

}  // namespace poromina::platform
