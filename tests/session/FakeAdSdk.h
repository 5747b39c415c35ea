#pragma once
// An advertising SDK that does nothing by itself: the test reports each
// advert's events, from the main thread or from a thread of its own.

#include <memory>
#include <string>
#include <vector>

#include "platform/ads/RewardedVideoAd.h"

namespace poromina::testing {

class FakeAd final : public platform::RewardedVideoAd {
 public:
  void set_events(platform::RewardedVideoAdEvents e) override { events = std::move(e); }
  void load(const platform::AdRequest& r) override {
    request = r;
    ++loads;
  }
  bool is_loaded() const override { return loaded; }
  void show() override { ++shows; }

  // What the SDK reports; `loaded` follows as a real advert's would.
  void report_loaded() {
    loaded = true;
    events.loaded();
  }
  void report_failed_to_load() { events.failed_to_load({3, "No fill"}); }
  void report_failed_to_show() {
    loaded = false;
    events.failed_to_show({1, "not ready"});
  }
  void report_reward() { events.user_earned_reward({"coins", 10.0}); }
  void report_closed() {
    loaded = false;
    events.closed();
  }

  platform::RewardedVideoAdEvents events{};
  platform::AdRequest request{};
  bool loaded = false;
  int loads = 0;
  int shows = 0;
};

class FakeAdSdk final : public platform::RewardedAdSdk {
 public:
  void initialize(std::function<void()> done) override {
    ++initialized;
    on_initialized = std::move(done);
  }
  std::shared_ptr<platform::RewardedVideoAd> create_rewarded_ad(std::string_view unit_id) override {
    units.emplace_back(unit_id);
    ads.push_back(std::make_shared<FakeAd>());
    return ads.back();
  }

  FakeAd& last() { return *ads.back(); }

  int initialized = 0;
  std::function<void()> on_initialized{};
  std::vector<std::string> units{};
  std::vector<std::shared_ptr<FakeAd>> ads{};
};

}  // namespace poromina::testing
