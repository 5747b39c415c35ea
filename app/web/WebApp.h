#pragma once
// Assembles the game in the browser: settings from the page, the player's
// stores, the HTTP client, the simulated adverts, the engine on the browser
// backend and the scenes; then steps the engine from the browser's frame
// callbacks.

#include <memory>
#include <string>

#include "app/web/FrameStepper.h"
#include "app/web/WebStores.h"
#include "platform/ads/RewardedVideoAd.h"
#include "platform/drivers/web/WebBackend.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/http/HttpClient.h"
#include "platform/settings/Settings.h"

namespace poromina::app {

// Where the status file lies below the page's origin.
inline constexpr const char* kStatusPath = "/minformation/mossbank11.txt";

class WebApp {
 public:
  // Null with `why` when a setting from the page is bad or the stores cannot be opened.
  static std::unique_ptr<WebApp> start(std::string* why);
  WebApp(const WebApp&) = delete;
  WebApp& operator=(const WebApp&) = delete;
  ~WebApp();

  // One browser frame callback.
  void frame();

 private:
  WebApp(platform::Settings settings, std::unique_ptr<WebStores> stores, engine::EngineConfig config);

  platform::Settings settings_;
  std::unique_ptr<WebStores> stores_;
  platform::HttpClient http_;
  engine::RealClock clock_;
  drivers::WebBackend backend_;
  engine::Engine engine_;
  std::unique_ptr<platform::RewardedAdSdk> ads_;
  FrameStepper stepper_;
};

}  // namespace poromina::app
