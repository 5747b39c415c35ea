/*
 * Plays the session's rewarded-advert flow by hand: a test reports what an advert did through
 * FakeAd, steps the engine so that the session handles it, then checks the loaded flag, the gauge
 * and the scene's flag and music. Settings and SDK have to be in the engine services before the
 * session starts. The size of sdk.ads counts the requests, so a retry or a replacement shows as
 * one more entry. Time is a number of engine steps, which lets the tests stop just before and just
 * after the 5-second retry wait.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <thread>

#include "gamescene/GameSceneScript.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/settings/Settings.h"
#include "session/PersistedKeys.h"
#include "tests/session/FakeAdSdk.h"
#include "tests/support/SessionFixture.h"

namespace poromina {
namespace {

using testing::FakeAd;

// The session with a fake SDK and a stand-in game scene: an object
// "GameSceneObject" whose controller only holds the fields the advert flow
// touches (switched off, so the scene's own start and frame step stay out).
class AdFlow : public testing::SessionFixture {
 protected:
  AdFlow() {
    settings.ad_unit_id = "unit-under-test";
    settings.ad_test_devices = {"DEV-A", "DEV-B", "DEV-C"};
    engine.services().settings = &settings;
    engine.services().ads = &sdk;
  }

  // With the fake SDK in place this returns with one advert requested, so counts of sdk.ads start
  // from 1. A test that changes settings or services must do so before this call, because the
  // session starts here.
  SingletonScript& start_with_game_scene() {
    SingletonScript& s = start_session();
    engine::GameObject& o = engine.create_object("GameSceneObject");
    music = &o.add_component<engine::AudioSource>();
    scene = &o.add_component<GameSceneScript>();
    scene->set_enabled(false);
    scene->sound_source = music;
    s.CreateAndLoadVideoAd();  // what the game scene's start does
    return s;
  }

  // The player accepts the offer: the game scene mutes its music and asks for the video.
  void start_video(SingletonScript& s) {
    music->set_volume(0.0f);
    scene->is_video = true;
    s.pushAds();
  }

  // Sixty steps make a second. Adding a half before the cast rounds to the nearest step instead of
  // cutting down: 4.9 gives 294 steps, 5.1 gives 306 and 0.2 gives 12.
  void step_seconds(double seconds) { step(static_cast<int>(seconds * 60.0 + 0.5)); }

  std::vector<std::string> ad_trace() const {
    std::vector<std::string> out;
    for (const auto& e : events("ad")) out.push_back(e["what"]);
    return out;
  }

  platform::Settings settings;
  testing::FakeAdSdk sdk;
  // Both point into the scene object, which the engine owns. They are null until
  // start_with_game_scene() and must not be used after that object is destroyed.
  engine::AudioSource* music = nullptr;
  GameSceneScript* scene = nullptr;
};

TEST_F(AdFlow, FirstActivationInitialisesTheSdkAndTheLoadUsesTheSettingsUnit) {
  SingletonScript& s = start_with_game_scene();
  EXPECT_EQ(sdk.initialized, 1);
  ASSERT_TRUE(sdk.on_initialized);
  // The load was requested before this completion runs, so the single unit id below shows both
  // that loading does not wait for it and that it does not start a second load.
  std::thread([&] { sdk.on_initialized(); }).join();  // a completion on another thread changes nothing
  ASSERT_EQ(sdk.units, (std::vector<std::string>{"unit-under-test"}));
  EXPECT_EQ(sdk.last().loads, 1);
  EXPECT_FALSE(s.is_loaded) << "loading alone does not make it loaded";
}

TEST_F(AdFlow, TestDevicesAreNamedOnlyInTestMode) {
  SingletonScript& s = start_with_game_scene();
  for (bool test_mode : {false, true}) {
    SCOPED_TRACE(test_mode);
    s.TEST_MODE = test_mode;
    s.CreateAndLoadVideoAd();
    const std::vector<std::string> expected = test_mode ? settings.ad_test_devices : std::vector<std::string>{};
    EXPECT_EQ(sdk.last().request.test_devices, expected);
  }
}

enum class Report { reward, closed, failed_to_show };

struct ShownCase {
  const char* name;
  std::vector<Report> reports;
  int gauge;                // session gauge afterwards, also what is stored
  bool is_video;            // the game scene's flag after the reports
  // Both counts include the advert from start_with_game_scene(): 2 means one new request, 1 means
  // none yet.
  int adverts_at_once;      // adverts requested right after the reports
  int adverts_after_retry;  // ... and 5 seconds later
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the fixture's.
class ShownAdvert : public AdFlow, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ShownAdvert, OutcomeFollowsWhatTheSdkReports) {
  const ShownCase& c = GetParam();
  SingletonScript& s = start_with_game_scene();
  // Stays valid when more adverts are made: the vector may move its shared pointers, but not the
  // FakeAd objects.
  FakeAd& ad = sdk.last();
  ad.report_loaded();
  step();
  ASSERT_TRUE(s.is_loaded);
  start_video(s);
  ASSERT_EQ(ad.shows, 1);
  for (Report r : c.reports) {
    if (r == Report::reward) ad.report_reward();
    if (r == Report::closed) ad.report_closed();
    if (r == Report::failed_to_show) ad.report_failed_to_show();
  }
  step();
  EXPECT_EQ(s.gauge.get(), c.gauge);
  EXPECT_EQ(masked.get_int(keys::kGauge, 0), c.gauge);
  EXPECT_EQ(scene->is_video, c.is_video);
  EXPECT_FALSE(s.is_loaded);
  EXPECT_EQ(sdk.ads.size(), static_cast<std::size_t>(c.adverts_at_once));
  // 294 steps fall short of the 300 that make 5 seconds; the 12 that follow bring them to 306,
  // past the wait. After a close the next advert is already there and the count stays at 2.
  step_seconds(4.9);
  EXPECT_EQ(sdk.ads.size(), static_cast<std::size_t>(c.adverts_at_once)) << "no retry before its 5 seconds";
  step_seconds(0.2);
  EXPECT_EQ(sdk.ads.size(), static_cast<std::size_t>(c.adverts_after_retry));
  EXPECT_EQ(sdk.last().loads, 1) << "every advert asked for is loaded";
  EXPECT_EQ(music->volume(), 0.0f) << "the music is the game scene's business once the video ran";
}

// The reward sets the gauge instead of adding the reported 10 coins: 1300 becomes 1401, not 1310.
// A close asks for the next advert at once and clears the flag. A failure to show leaves the flag
// set and waits 5 seconds, hence 1 and then 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownAdvert,
    ::testing::Values(
        // A new player's gauge is 1300; the reward makes it max_gauge + 1.
        ShownCase{"reward_then_close", {Report::reward, Report::closed}, 1401, false, 2, 2},
        ShownCase{"close_without_reward", {Report::closed}, 1300, false, 2, 2},
        ShownCase{"failed_to_show", {Report::failed_to_show}, 1300, true, 1, 2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(AdFlow, TheRewardFillsPastTheConfiguredMaximum) {
  settings.max_gauge = 10;
  settings.god_time_seconds = 3;
  SingletonScript& s = start_with_game_scene();
  EXPECT_EQ(s.max_gauge.get(), 10);
  EXPECT_EQ(s.god_time.get(), 3.0f);
  sdk.last().report_loaded();
  step();
  start_video(s);
  sdk.last().report_reward();
  step();
  EXPECT_EQ(s.gauge.get(), 11);
  EXPECT_EQ(masked.get_int(keys::kGauge, 0), 11);
}

TEST_F(AdFlow, TwoFailuresInARowRetryEachAfterItsOwnWait) {
  SingletonScript& s = start_with_game_scene();
  sdk.last().report_failed_to_load();
  step();
  EXPECT_FALSE(s.is_loaded);
  step_seconds(5.1);
  ASSERT_EQ(sdk.ads.size(), 2u) << "first retry";
  sdk.last().report_failed_to_load();
  step();
  step_seconds(4.9);
  EXPECT_EQ(sdk.ads.size(), 2u) << "the second retry waits its own 5 seconds";
  step_seconds(0.2);
  ASSERT_EQ(sdk.ads.size(), 3u);
  sdk.last().report_loaded();
  step();
  EXPECT_TRUE(s.is_loaded);
}

TEST_F(AdFlow, FailuresReportedTogetherStartIndependentRetries) {
  SingletonScript& s = start_with_game_scene();
  FakeAd& dropped = sdk.last();
  s.CreateAndLoadVideoAd();  // a game scene start replaces the advert
  dropped.report_failed_to_load();
  sdk.last().report_failed_to_load();
  step();
  // Two requests so far and one retry for each failure make 4; a single shared timer would stop at
  // 3.
  step_seconds(5.1);
  EXPECT_EQ(sdk.ads.size(), 4u) << "each failure, the dropped advert's too, asks for one advert";
}

TEST_F(AdFlow, PushAdsWhileLoadingShowsNothingAndGivesTheMusicBack) {
  SingletonScript& s = start_with_game_scene();
  // No step follows: pushAds() finds no loaded advert and turns the volume back from 0 to 1 within
  // the call.
  start_video(s);
  EXPECT_EQ(sdk.last().shows, 0);
  EXPECT_FALSE(s.is_loaded);
  EXPECT_EQ(music->volume(), 1.0f);
  EXPECT_TRUE(scene->is_video) << "only a close clears it";
  EXPECT_EQ(sdk.ads.size(), 1u) << "no new request: the current advert is still loading";
}

TEST_F(AdFlow, GameSceneStartWhileLoadedReplacesTheAdvert) {
  SingletonScript& s = start_with_game_scene();
  FakeAd& first = sdk.last();
  first.report_loaded();
  step();
  s.CreateAndLoadVideoAd();
  EXPECT_TRUE(s.is_loaded) << "unchanged until the new advert reports";
  // The flag still says loaded here, yet the current advert is not, so pushAds() must ask more
  // than the flag. It then clears it.
  start_video(s);
  EXPECT_EQ(first.shows, 0) << "the dropped advert is not shown";
  EXPECT_EQ(sdk.last().shows, 0);
  EXPECT_FALSE(s.is_loaded);
  EXPECT_EQ(music->volume(), 1.0f);
}

TEST_F(AdFlow, ADroppedAdvertsLateCloseIsHandledLikeTheCurrentOnes) {
  SingletonScript& s = start_with_game_scene();
  FakeAd& first = sdk.last();
  first.report_loaded();
  step();
  start_video(s);
  s.CreateAndLoadVideoAd();  // the player left and came back while it showed
  first.report_reward();
  first.report_closed();
  step();
  EXPECT_EQ(s.gauge.get(), 1401);
  EXPECT_FALSE(scene->is_video);
  // One from the start, one from the return to the scene, one asked for by the late close.
  EXPECT_EQ(sdk.ads.size(), 3u);
}

TEST_F(AdFlow, CloseWithoutAGameSceneStillAsksForTheNextAdvert) {
  SingletonScript& s = start_with_game_scene();
  sdk.last().report_loaded();
  step();
  start_video(s);
  // The close reported later finds no scene whose flag it could clear, and must still go on to the
  // next request.
  engine.destroy(scene->game_object());
  step();
  sdk.last().report_closed();
  step();
  EXPECT_EQ(sdk.ads.size(), 2u);
  EXPECT_FALSE(s.is_loaded);
}

TEST_F(AdFlow, EventsFromAnotherThreadAreHandledOnTheMainThreadInTheirOrder) {
  SingletonScript& s = start_with_game_scene();
  FakeAd& ad = sdk.last();
  ad.report_loaded();
  step();
  start_video(s);
  // Reward, close, then the next advert's load: handled in this order the
  // gauge is full, the video is over and an advert is ready.
  std::thread sdk_thread([&] {
    ad.report_reward();
    ad.report_closed();
  });
  sdk_thread.join();
  EXPECT_EQ(s.gauge.get(), 1300) << "nothing runs on the SDK's thread";
  EXPECT_TRUE(scene->is_video);
  step();
  ASSERT_EQ(sdk.ads.size(), 2u);
  std::thread([&] { sdk.last().report_loaded(); }).join();
  step();
  EXPECT_EQ(s.gauge.get(), 1401);
  EXPECT_FALSE(scene->is_video);
  EXPECT_TRUE(s.is_loaded);
  EXPECT_EQ(ad_trace(), (std::vector<std::string>{"load", "loaded", "show", "reward", "closed", "load", "loaded"}));
}

TEST_F(AdFlow, WithoutAnSdkNothingLoadsAndAnAcceptedOfferIsLogged) {
  engine.services().ads = nullptr;
  SingletonScript& s = start_with_game_scene();
  s.CreateAndLoadVideoAd();
  start_video(s);
  EXPECT_FALSE(s.is_loaded);
  EXPECT_EQ(music->volume(), 1.0f);
  // Neither load call adds a line without an SDK. With fewer than two lines the unsigned
  // subtraction wraps to a huge value, so the assertion still fails and back() is not reached on
  // an empty list.
  ASSERT_EQ(events("log").size() - 2, 1u) << "after the link's two buffer lines";
  EXPECT_EQ(events("log").back()["text"], "rewarded video: no advert loaded");
}

}  // namespace
}  // namespace poromina
