#pragma once
// One advert of the simulated provider: requested, then loaded or failed;
// a loaded one shows once. Every event is reported from the provider's thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ads/RewardedVideoAd.h"
#include "platform/ads/SimulatedAdOptions.h"

namespace poromina::engine {
class Engine;
}

namespace poromina::platform {

class AdEventThread;
struct SimulatedAdDraws;

class SimulatedRewardedAd final : public RewardedVideoAd, public std::enable_shared_from_this<SimulatedRewardedAd> {
 public:
  SimulatedRewardedAd(engine::Engine& engine, std::string unit_id, const SimulatedAdOptions& options,
                      std::weak_ptr<AdEventThread> thread, std::shared_ptr<SimulatedAdDraws> draws);

  void set_events(RewardedVideoAdEvents events) override;
  void load(const AdRequest& request) override;
  bool is_loaded() const override { return state_ == State::loaded; }
  void show() override;

  // From the panel, on the main thread.
  void earn_reward();
  void close();

 private:
  enum class State { fresh, loading, loaded, showing, done };
  using Report = std::function<void(const RewardedVideoAdEvents&)>;

  void finish_load();
  void show_panel();
  // Runs `report` with the handlers on the provider's thread.
  void report(Report report);

  engine::Engine& engine_;
  std::string unit_id_;
  SimulatedAdOptions options_;
  std::weak_ptr<AdEventThread> thread_;
  std::shared_ptr<SimulatedAdDraws> draws_;
  mutable std::mutex events_mutex_;
  RewardedVideoAdEvents events_{};
  std::atomic<State> state_{State::fresh};
};

}  // namespace poromina::platform
