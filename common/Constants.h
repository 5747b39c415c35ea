/*
 * Groups result codes and ranking types as compile-time constants, the ranking types being 16-bit
 * values.
 */
#pragma once
#include <cstdint>

namespace poromina {

struct Constants {
  // Results.
  static constexpr int SUCCESS = 0;
  static constexpr int FAILURE = 1;
  // Ranking types.
  static constexpr std::int16_t DAILY = 0;
  static constexpr std::int16_t TOTAL = 1;
  static constexpr std::int16_t PERIPHERAL = 2;
};

}  // namespace poromina
