/*
 * Copies the simulated adverts' rates and durations from the settings as they are and adds the
 * caller's seed, the one value the settings do not supply.
 */
#include "app/AdSettings.h"

namespace poromina::app {

platform::SimulatedAdOptions simulated_ad_options(const platform::Settings& settings, std::uint64_t seed) {
  platform::SimulatedAdOptions options;
  options.fill_rate = settings.ad_simulated_fill_rate;
  options.show_failure_rate = settings.ad_simulated_show_failure_rate;
  options.load_seconds = settings.ad_simulated_load_seconds;
  options.video_seconds = settings.ad_simulated_video_seconds;
  options.seed = seed;
  return options;
}

}  // namespace poromina::app
