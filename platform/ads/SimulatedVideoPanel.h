#pragma once
// The simulated advert on screen: a full-screen panel over the game with a
// countdown (in Japanese on a Japanese system, as an SDK's own screen is); the reward is earned when it reaches zero, and the close button
// ends the advert at any time (before the end of the countdown, without
// the reward). The panel survives scene loads, as an SDK's own screen would.

#include <memory>

#include "platform/engine/Component.h"

namespace poromina::engine {
class Engine;
class Text;
}  // namespace poromina::engine

namespace poromina::platform {

class SimulatedRewardedAd;

class SimulatedVideoPanel final : public engine::Component {
 public:
  // Names a script or a test can find.
  static constexpr const char* kRootName = "SimulatedVideoAd";
  static constexpr const char* kCloseButtonName = "SimulatedVideoClose";
  static constexpr const char* kCountdownName = "SimulatedVideoCountdown";

  static void open(engine::Engine& engine, std::shared_ptr<SimulatedRewardedAd> ad, float video_seconds);

  void start() override;
  void update() override;
  void on_close();

 private:
  void show_remaining(int seconds);

  std::shared_ptr<SimulatedRewardedAd> ad_{};
  engine::Text* countdown_ = nullptr;
  float video_seconds_ = 0.0f;
  float started_at_ = 0.0f;
  int shown_seconds_ = -1;
  bool rewarded_ = false;
  bool closed_ = false;
};

}  // namespace poromina::platform
