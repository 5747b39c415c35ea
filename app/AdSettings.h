#pragma once
// The simulated advert provider as the settings and the run's seed make it.

#include <cstdint>

#include "platform/ads/SimulatedAdOptions.h"
#include "platform/settings/Settings.h"

namespace poromina::app {

platform::SimulatedAdOptions simulated_ad_options(const platform::Settings& settings, std::uint64_t seed);

}  // namespace poromina::app
