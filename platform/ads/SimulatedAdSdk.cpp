/*
 * Builds adverts that share one event thread and one set of chance draws, and stops that thread
 * when the provider is destroyed.
 */
#include "platform/ads/SimulatedAdSdk.h"

#include <string>

#include "platform/ads/AdEventThread.h"
#include "platform/ads/SimulatedAdDraws.h"
#include "platform/ads/SimulatedRewardedAd.h"

namespace poromina::platform {

SimulatedAdSdk::SimulatedAdSdk(engine::Engine& engine, SimulatedAdOptions options)
    : engine_(engine),
      options_(options),
      thread_(std::make_shared<AdEventThread>()),
      draws_(std::make_shared<SimulatedAdDraws>(options.seed)) {}

SimulatedAdSdk::~SimulatedAdSdk() { thread_->stop(); }

void SimulatedAdSdk::initialize(std::function<void()> done) {
  if (done) thread_->post(std::move(done));
}

// The advert gets its own copy of the options and keeps the thread only weakly, while it shares
// ownership of the draws.
std::shared_ptr<RewardedVideoAd> SimulatedAdSdk::create_rewarded_ad(std::string_view unit_id) {
  return std::make_shared<SimulatedRewardedAd>(engine_, std::string(unit_id), options_, thread_, draws_);
}

}  // namespace poromina::platform
