// The session's rewarded video advert: one advert kept ready at a time,
// shown when the player accepts the god gauge offer, and asked for again
// after every close or failure.

#include <string>

#include "gamescene/GameSceneLookup.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"
#include "session/MainThreadHandOver.h"
#include "session/PersistedKeys.h"
#include "session/SingletonScript.h"

namespace poromina {
namespace {

constexpr float kRetrySeconds = 5.0f;

}  // namespace

void SingletonScript::CreateAndLoadVideoAd() {
  platform::RewardedAdSdk* ads = engine().services().ads;
  const platform::Settings* settings = engine().services().settings;
  if (ads == nullptr || settings == nullptr) return;  // a build without adverts: the offer never comes
  // The dropped advert keeps its handlers: what it still reports is handled
  // like the current advert's events.
  videoAd = ads->create_rewarded_ad(settings->ad_unit_id);
  videoAd->set_events(handed_over_ad_events());
  platform::AdRequest request;
  if (TEST_MODE) request.test_devices = settings->ad_test_devices;
  trace_ad("load");
  videoAd->load(request);
}

// Each event is queued as it comes, on whatever thread, and handled by the
// next update() on the main thread in the order the SDK reported it.
platform::RewardedVideoAdEvents SingletonScript::handed_over_ad_events() {
  std::shared_ptr<MainThreadHandOver> queue = ad_events_;
  platform::RewardedVideoAdEvents events;
  events.loaded = [queue, this] { queue->post([this] { HandleVideoAdLoaded(); }); };
  events.failed_to_load = [queue, this](const platform::AdError& e) {
    queue->post([this, e] { HandleVideoAdFailedToLoad(e); });
  };
  events.failed_to_show = [queue, this](const platform::AdError& e) {
    queue->post([this, e] { HandleVideoAdFailedToShow(e); });
  };
  events.user_earned_reward = [queue, this](const platform::AdReward& r) {
    queue->post([this, r] { HandleUserEarnedReward(r); });
  };
  events.closed = [queue, this] { queue->post([this] { HandleVideoAdClosed(); }); };
  return events;
}

void SingletonScript::pushAds() {
  if (videoAd && videoAd->is_loaded()) {
    trace_ad("show");
    videoAd->show();
    return;
  }
  trace_ad("show_none_loaded");
  engine().log("rewarded video: no advert loaded");
  is_loaded = false;
  GameSceneScript* scene = find_game_scene(engine());
  if (scene != nullptr && scene->sound_source != nullptr) scene->sound_source->set_volume(1.0f);
}

void SingletonScript::HandleVideoAdLoaded() {
  trace_ad("loaded");
  is_loaded = true;
}

void SingletonScript::HandleVideoAdFailedToLoad(const platform::AdError& /*error*/) {
  trace_ad("failed_to_load");
  is_loaded = false;
  start_task(_waitConnectReward());
}

void SingletonScript::HandleVideoAdFailedToShow(const platform::AdError& /*error*/) {
  trace_ad("failed_to_show");
  is_loaded = false;
  start_task(_waitConnectReward());
}

// Every reward counts the same, whatever its type and amount.
void SingletonScript::HandleUserEarnedReward(const platform::AdReward& /*reward*/) {
  trace_ad("reward");
  gauge = max_gauge.get() + 1;
  store_identity_int(keys::kGauge, gauge.get());
}

void SingletonScript::HandleVideoAdClosed() {
  trace_ad("closed");
  is_loaded = false;
  if (GameSceneScript* scene = find_game_scene(engine())) scene->is_video = false;
  CreateAndLoadVideoAd();
}

engine::Task SingletonScript::_waitConnectReward() {
  co_await engine::wait_seconds(kRetrySeconds);
  CreateAndLoadVideoAd();
}

void SingletonScript::trace_ad(const char* what) {
  engine::Trace& t = engine().trace();
  if (t.enabled()) t.emit("ad", {{"what", what}});
}

}  // namespace poromina
