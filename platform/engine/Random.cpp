#include "platform/engine/Random.h"

#include <algorithm>
#include <utility>

namespace poromina::engine {

int Random::range_int(int a, int b) {
  if (a > b) std::swap(a, b);
  std::uniform_int_distribution<int> draw(a, b);
  return draw(generator_);
}

float Random::range_float(float a, float b) {
  if (a > b) std::swap(a, b);
  // uniform_real_distribution is half-open; draw 24-bit steps over the closed
  // interval instead so that b itself can come out.
  constexpr std::uint32_t kSteps = 1u << 24;
  std::uniform_int_distribution<std::uint32_t> draw(0, kSteps);
  const float unit = static_cast<float>(draw(generator_)) / static_cast<float>(kSteps);
  return std::clamp(a + (b - a) * unit, a, b);
}

}  // namespace poromina::engine
