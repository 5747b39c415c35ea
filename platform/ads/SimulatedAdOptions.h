#pragma once
// How the simulated rewarded video provider behaves; the app fills it from
// the settings, tests choose failures and delays directly.

#include <cstdint>

namespace poromina::platform {

struct SimulatedAdOptions {
  double fill_rate = 1.0;          // share of loads that get an advert
  double show_failure_rate = 0.0;  // share of shows that fail
  double load_seconds = 1.0;       // real time from load to its outcome
  double video_seconds = 5.0;      // the countdown before the reward, on the engine's real-time clock
  std::uint64_t seed = 0;          // the provider's own draws
};

// The provider's own advert unit, the default when the settings name none.
inline constexpr const char* kSimulatedRewardedUnit = "poromina-simulated/rewarded";

}  // namespace poromina::platform
