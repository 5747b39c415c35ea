#pragma once
// The one seedable source of the game's random draws, so a run can be repeated.

#include <cstdint>
#include <random>

namespace poromina::engine {

class Random {
 public:
  explicit Random(std::uint64_t seed) : generator_(seed) {}

  // Both ends included.
  int range_int(int a, int b);
  // Uniform over [a, b].
  float range_float(float a, float b);
  void reseed(std::uint64_t seed) { generator_.seed(seed); }

 private:
  std::mt19937_64 generator_;
};

}  // namespace poromina::engine
