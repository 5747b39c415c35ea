/*
 * Takes simulated rewarded adverts through load, show and close, and compares the events they
 * report, in order, with the expected list. Events arrive on another thread and are gathered by
 * Reports under a mutex, while the test thread steps the engine to move the video panel and polls
 * for new events. The callbacks point back into Reports, so each test declares it before the SDK
 * and the advert, which makes it outlive both.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/ads/SimulatedAdSdk.h"
#include "platform/ads/SimulatedVideoPanel.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Text.h"
#include "tests/support/EngineFixture.h"

namespace poromina {
namespace {

using platform::SimulatedVideoPanel;

// What an advert reported, and whether any of it came on the test's own thread.
class Reports {
 public:
  // The callbacks capture this, so the object must stay where it is for as long as the advert can
  // report. Failures keep their message, so a test can tell one reason from another; the reward's
  // contents are dropped.
  platform::RewardedVideoAdEvents events() {
    platform::RewardedVideoAdEvents e;
    e.loaded = [this] { add("loaded"); };
    e.failed_to_load = [this](const platform::AdError& error) { add("failed_to_load: " + error.message); };
    e.failed_to_show = [this](const platform::AdError& error) { add("failed_to_show: " + error.message); };
    e.user_earned_reward = [this](const platform::AdReward&) { add("reward"); };
    e.closed = [this] { add("closed"); };
    return e;
  }

  // The provider's thread reports soon; a generous bound keeps a slow machine green.
  bool wait_for(std::size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      // At least n is enough here, so an extra event does not fail the wait. It shows up later,
      // when the whole list is compared.
      if (snapshot().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Hands out a copy, so the caller can compare it without holding the lock while more events may
  // come in.
  std::vector<std::string> snapshot() {
    const std::lock_guard lock(mutex_);
    return names_;
  }
  bool any_on_main_thread() {
    const std::lock_guard lock(mutex_);
    return on_main_thread_;
  }

 private:
  void add(std::string name) {
    const std::lock_guard lock(mutex_);
    names_.push_back(std::move(name));
    // Once true it stays true: a single event on the test's thread is enough to fail the check,
    // whatever follows.
    on_main_thread_ = on_main_thread_ || std::this_thread::get_id() == main_;
  }

  std::mutex mutex_;
  std::vector<std::string> names_;
  bool on_main_thread_ = false;
  // Taken when the object is made, so Reports has to be built on the test's own thread for the
  // comparison in add to mean anything.
  std::thread::id main_ = std::this_thread::get_id();
};

// What the test does beyond the usual load, wait and show. With none it still shows an advert that
// loaded, but never presses the close button.
enum class Player { none, closes_early, watches_then_closes, shows_before_load };

struct ProviderCase {
  const char* name;
  double fill_rate;
  double show_failure_rate;
  double load_seconds;
  Player player;
  std::vector<std::string> expected;
};

void PrintTo(const ProviderCase& c, std::ostream* os) { *os << c.name; }

// Fixes the language, because the countdown is compared with exact English text.
engine::EngineConfig english() {
  engine::EngineConfig config;
  config.language = engine::SystemLanguage::English;
  return config;
}

class SimulatedProvider : public testing::EngineFixture, public ::testing::WithParamInterface<ProviderCase> {
 protected:
  SimulatedProvider() : EngineFixture(english()) {}

  engine::GameObject* panel() const { return engine.find(SimulatedVideoPanel::kRootName); }
  // Gives an empty string when the countdown is not on screen, so a comparison fails with a
  // readable message instead of following a null pointer.
  std::string countdown() const {
    engine::GameObject* o = engine.find(SimulatedVideoPanel::kCountdownName);
    return o != nullptr ? o->get_component<engine::Text>()->text() : "";
  }
  void close_panel() {
    engine::GameObject* o = engine.find(SimulatedVideoPanel::kCloseButtonName);
    // A failed ASSERT leaves only this helper, not the test that called it. The step after the
    // click gives the engine a frame to act on it.
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->get_component<engine::Button>()->click());
    step();
  }
};

TEST_P(SimulatedProvider, ReportsWhatThePlayerAndTheSettingsMakeHappen) {
  const ProviderCase& c = GetParam();
  platform::SimulatedAdOptions options;
  options.fill_rate = c.fill_rate;
  options.show_failure_rate = c.show_failure_rate;
  options.load_seconds = c.load_seconds;
  options.video_seconds = 3.0;
  Reports reports;
  {
    // The advert and the SDK end with this block, before the final comparison, so an event
    // reported while they shut down would still be noticed.
    platform::SimulatedAdSdk sdk(engine, options);
    auto ad = sdk.create_rewarded_ad(platform::kSimulatedRewardedUnit);
    ad->set_events(reports.events());
    ad->load({});
    if (c.player == Player::shows_before_load) {
      ad->show();
    } else {
      // The first event is either loaded or failed_to_load, so is_loaded decides whether there is
      // anything to show. In the no_fill case show is skipped.
      ASSERT_TRUE(reports.wait_for(1));
      if (ad->is_loaded()) ad->show();
    }
    step();
    if (c.player == Player::closes_early) {
      ASSERT_NE(panel(), nullptr);
      EXPECT_EQ(countdown(), "Reward in 3");
      // Step counts take 60 steps as one second, so this takes the countdown from 3 to 2.
      step(60);
      EXPECT_EQ(countdown(), "Reward in 2");
      close_panel();
    }
    if (c.player == Player::watches_then_closes) {
      ASSERT_NE(panel(), nullptr);
      // An empty scene replaces the current one in the middle of the video. The 181 steps that
      // follow are one more than the 3 seconds need.
      engine.register_scene("elsewhere", [](engine::Engine&) {});
      engine.load_scene("elsewhere");
      step(3 * 60 + 1);
      ASSERT_NE(panel(), nullptr) << "the video stays over a scene load";
      EXPECT_EQ(countdown(), "Reward earned");
      // The reward comes from another thread, so it is awaited before the panel is closed. That
      // keeps the expected order of reward, then closed.
      ASSERT_TRUE(reports.wait_for(2));
      close_panel();
    }
    // The result is ignored on purpose: if events are short, the list comparison below says which
    // ones.
    reports.wait_for(c.expected.size());
    EXPECT_EQ(panel(), nullptr) << "no panel is left";
    EXPECT_FALSE(ad->is_loaded()) << "an advert shows once";
  }
  EXPECT_EQ(reports.snapshot(), c.expected);
  EXPECT_FALSE(reports.any_on_main_thread()) << "events come from the provider's thread";
}

// Rates of 0.0 and 1.0 leave nothing to chance. The 60 second load keeps an advert unready when
// show is called, and that load, still pending when the SDK goes, must add no event of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatedProvider,
    ::testing::Values(
        ProviderCase{"no_fill", 0.0, 0.0, 0.0, Player::none, {"failed_to_load: No fill"}},
        ProviderCase{"show_fails", 1.0, 1.0, 0.0, Player::none,
                     {"loaded", "failed_to_show: The advert could not be shown"}},
        ProviderCase{"shown_before_it_loaded", 1.0, 0.0, 60.0, Player::shows_before_load,
                     {"failed_to_show: The advert is not ready"}},
        ProviderCase{"closed_early", 1.0, 0.0, 0.0, Player::closes_early, {"loaded", "closed"}},
        ProviderCase{"watched_then_closed", 1.0, 0.0, 0.0, Player::watches_then_closes,
                     {"loaded", "reward", "closed"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Uses the fixture's default configuration, under which the texts are expected in Japanese.
class SimulatedProviderInJapanese : public testing::EngineFixture {};

TEST_F(SimulatedProviderInJapanese, CountsDownInJapanese) {
  platform::SimulatedAdOptions options;
  options.load_seconds = 0.0;
  options.video_seconds = 2.0;
  Reports reports;
  platform::SimulatedAdSdk sdk(engine, options);
  auto ad = sdk.create_rewarded_ad(platform::kSimulatedRewardedUnit);
  ad->set_events(reports.events());
  ad->load({});
  // Even with a delay of 0 the loaded event comes from another thread, so it must be awaited
  // before show.
  ASSERT_TRUE(reports.wait_for(1));
  ad->show();
  step();
  const auto countdown = [&] {
    return engine.find(SimulatedVideoPanel::kCountdownName)->get_component<engine::Text>()->text();
  };
  EXPECT_EQ(countdown(), "報酬まであと2秒");
  step(2 * 60 + 1);
  EXPECT_EQ(countdown(), "報酬を獲得しました");
}

// Builds its own engine and never steps it, so loading has to finish without any frames being run.
TEST(SimulatedProviderLoad, WaitsItsDelayAndAnEmptyUnitNeverFills) {
  drivers::HeadlessBackend backend{{720, 1280}};
  engine::VirtualClock clock;
  engine::Engine engine({}, backend, clock);
  platform::SimulatedAdOptions options;
  options.load_seconds = 0.2;
  Reports on_unit;
  Reports on_empty;
  platform::SimulatedAdSdk sdk(engine, options);
  auto ad = sdk.create_rewarded_ad(platform::kSimulatedRewardedUnit);
  auto no_unit = sdk.create_rewarded_ad("");
  ad->set_events(on_unit.events());
  no_unit->set_events(on_empty.events());
  // Read before load is called, so the measured time includes the whole 200 ms delay and cannot
  // come out short.
  const auto started = std::chrono::steady_clock::now();
  ad->load({});
  no_unit->load({});
  ASSERT_TRUE(on_unit.wait_for(1));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  EXPECT_TRUE(ad->is_loaded());
  ASSERT_TRUE(on_empty.wait_for(1));
  EXPECT_EQ(on_empty.snapshot(), (std::vector<std::string>{"failed_to_load: No advert unit"}));
}

}  // namespace
}  // namespace poromina
