#pragma once
// A rewarded video provider for desktop play and tests: an advert loads
// (or fails to, by the fill rate) after a short delay, shows as a full-screen
// panel with a countdown, earns the reward when the countdown ends and
// closes on its close button. Events come from the provider's own thread.

#include <memory>

#include "platform/ads/RewardedVideoAd.h"
#include "platform/ads/SimulatedAdOptions.h"

namespace poromina::engine {
class Engine;
}

namespace poromina::platform {

class AdEventThread;
struct SimulatedAdDraws;

class SimulatedAdSdk final : public RewardedAdSdk {
 public:
  // The panels are made in `engine`, which must outlive the adverts.
  SimulatedAdSdk(engine::Engine& engine, SimulatedAdOptions options);
  ~SimulatedAdSdk() override;

  void initialize(std::function<void()> done) override;
  std::shared_ptr<RewardedVideoAd> create_rewarded_ad(std::string_view unit_id) override;

 private:
  engine::Engine& engine_;
  SimulatedAdOptions options_;
  std::shared_ptr<AdEventThread> thread_;
  std::shared_ptr<SimulatedAdDraws> draws_;
};

}  // namespace poromina::platform
