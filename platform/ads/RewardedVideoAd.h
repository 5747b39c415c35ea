#pragma once
// The advertising SDK as the game sees it: initialise once, make a rewarded
// video advert for an advert unit, load it with a request, ask whether it
// has loaded, show it. An advert reports five events; a provider may report
// them on any thread of its own, so the receiver hands them over to the
// main thread itself.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace poromina::platform {

struct AdError {
  int code = 0;
  std::string message{};
};

struct AdReward {
  std::string type{};
  double amount = 0.0;
};

struct AdRequest {
  // Devices that get test adverts; empty for a normal request.
  std::vector<std::string> test_devices{};
};

struct RewardedVideoAdEvents {
  std::function<void()> loaded{};
  std::function<void(const AdError&)> failed_to_load{};
  std::function<void(const AdError&)> failed_to_show{};
  std::function<void(const AdReward&)> user_earned_reward{};
  std::function<void()> closed{};
};

class RewardedVideoAd {
 public:
  RewardedVideoAd() = default;
  RewardedVideoAd(const RewardedVideoAd&) = delete;
  RewardedVideoAd& operator=(const RewardedVideoAd&) = delete;
  virtual ~RewardedVideoAd() = default;

  // Set before load; an event that has no handler is dropped.
  virtual void set_events(RewardedVideoAdEvents events) = 0;
  virtual void load(const AdRequest& request) = 0;
  virtual bool is_loaded() const = 0;
  // Called on the main thread; the outcome arrives through the events.
  virtual void show() = 0;
};

class RewardedAdSdk {
 public:
  RewardedAdSdk() = default;
  RewardedAdSdk(const RewardedAdSdk&) = delete;
  RewardedAdSdk& operator=(const RewardedAdSdk&) = delete;
  virtual ~RewardedAdSdk() = default;

  // `done` may come on any thread.
  virtual void initialize(std::function<void()> done) = 0;
  virtual std::shared_ptr<RewardedVideoAd> create_rewarded_ad(std::string_view unit_id) = 0;
};

}  // namespace poromina::platform
