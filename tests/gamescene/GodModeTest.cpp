// The god gauge, the fade into god mode, its timer and music, the god button
// and its offer panel, and kills by thunder.

#include <gtest/gtest.h>

#include <algorithm>

#include "gamescene/GodScript.h"
#include "gamescene/GodStartScript.h"
#include "platform/engine/SpriteRenderer.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "tests/gamescene/GameSceneRig.h"

namespace poromina::testing {
namespace {

using engine::Vec2;

// The gauge test both places its goblin and aims its touch here, so the touch is sure to land on
// it.
constexpr Vec2 kGoblin{-1.0f, 0.0f};

// The fade into god mode raises this alpha step by step, so the tests read it as the progress of
// the fade; it is back at 0 once god mode is over.
float backdrop_alpha(GameSceneRig& rig) {
  return rig.scene().god_back->get_component<engine::SpriteRenderer>()->color().a;
}

// Looks at the whole parent chain, so a meter under an inactive parent counts as hidden too.
bool shown(engine::Component* c) { return c->game_object().active_in_hierarchy(); }

TEST(GodGauge, AKillFillsItAfterTheTutorialAndPastTheMaximumStartsGodMode) {
  struct Case {
    const char* name;
    int tutorial8;
    int gauge_before;
    int gauge_after;
    bool god_started;
  } cases[] = {
      {"fills", 1, 10, 11, false},
      {"not_during_the_tutorial", 0, 10, 10, false},
      {"at_the_maximum", 1, 1400, 0, true},
      {"over_after_a_reward", 1, 1401, 0, true},  // no step added, god mode at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameSceneRig rig({.tutorial8 = c.tutorial8});
    rig.goblin_at(kGoblin);
    rig.session().gauge = c.gauge_before;
    // -1 is a marker no gauge value takes: it is still there afterwards unless the kill wrote to
    // the store.
    rig.masked().set_int(keys::kGauge, -1);
    // This runs one frame, and the kill, the gauge step and the start of god mode all have to
    // happen within it. From 1400 the step goes past the maximum, which resets the gauge to 0 and
    // swaps the blue meter for the red.
    rig.touch_world({kGoblin});
    GameSceneScript& s = rig.scene();
    EXPECT_EQ(rig.session().gauge, c.gauge_after);
    EXPECT_EQ(static_cast<bool>(s.is_transition), c.god_started);
    EXPECT_EQ(shown(s.god_meter_red), c.god_started);
    EXPECT_EQ(shown(s.god_meter_blue), !c.god_started);
    // Stored when god mode starts, not by every kill.
    EXPECT_EQ(rig.masked().get_int(keys::kGauge, 0), c.god_started ? 0 : -1);
  }
}

TEST(GodGauge, TheGodButtonNeverComesOutDuringTheTutorialOrWithoutAnAdvert) {
  struct Case {
    int tutorial8;
    bool advert_loaded;
    bool can_come_out;
  } cases[] = {{0, true, false}, {1, false, false}, {1, true, true}};
  for (const Case& c : cases) {
    GameSceneRig rig({.tutorial8 = c.tutorial8});
    // The draw needs both conditions, a finished tutorial and a loaded advert; each of the first
    // two cases takes one away.
    rig.session().is_loaded = c.advert_loaded;
    rig.session().gauge = 0;
    bool came_out = false;
    // One in 280 a kill: 3000 kills leave a working draw no real chance to miss.
    for (int i = 0; i < 3000 && !came_out; ++i) {
      // Called directly rather than through goblins and touches, so thousands of kills cost no
      // frames. At one in 280, a working draw misses 3000 times in a row about twice in 100000
      // runs.
      rig.scene().god_gauge_add();
      came_out = rig.session().is_god_button;
    }
    EXPECT_EQ(came_out, c.can_come_out) << c.tutorial8 << " " << c.advert_loaded;
  }
}

TEST(GodStart, WithoutTheTutorialSeenItShowsThatPanelInstead) {
  struct Case {
    const char* name;
    int tutorial9;
    bool panel_open;
    bool transition;
    bool tutorial_panel;
    int gauge_after;
  } cases[] = {
      {"tutorial_seen", 1, false, true, false, 0},
      {"tutorial_not_seen", 0, false, false, true, 0},
      {"tutorial_not_seen_panel_open", 0, true, false, false, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameSceneRig rig({.tutorial9 = c.tutorial9});
    GameSceneScript& s = rig.scene();
    rig.session().gauge = 900;
    rig.session().is_god_button = true;
    s.is_panel = c.panel_open;
    // A place away from the parking position, so that a button that was moved can be told from one
    // left alone.
    s.button_god->game_object().set_world_position({1.0f, 1.5f, 0.0f});
    s.god_start();
    rig.step();
    // The flag is cleared in all three cases, even in the one where an open panel stops everything
    // else.
    EXPECT_FALSE(rig.session().is_god_button);
    EXPECT_EQ(static_cast<bool>(s.is_transition), c.transition);
    EXPECT_EQ(rig.engine().find("Canvas/PanelTutorial9") != nullptr, c.tutorial_panel);
    EXPECT_EQ(rig.session().gauge, c.gauge_after);
    // The button is parked in the same cases in which the gauge is spent. With a panel open the
    // gauge keeps its 900 and the button stays at x 1. Parking changes x only, so y is 1.5
    // throughout.
    const float parked = c.gauge_after == 0 ? s.god_off_position : 1.0f;
    EXPECT_FLOAT_EQ(s.button_god->game_object().world_position().x, parked);
    EXPECT_FLOAT_EQ(s.button_god->game_object().world_position().y, 1.5f);
  }
}

TEST(GodMode, FadesInSwitchesTheMusicAndEndsAfterItsTimeOnTheRealClock) {
  GameSceneRig rig;
  GameSceneScript& s = rig.scene();
  engine::AudioSource& music = *s.sound_source;
  rig.step(60);  // the music has faded in to its play volume
  // The volume climbs by 0.02 a frame and stops once it is no longer under 0.5, so it may end up
  // to one step above; 0.021 allows for that step and rounding.
  EXPECT_NEAR(music.volume(), 0.5f, 0.021f);

  s.god_start();
  rig.step();
  EXPECT_NEAR(backdrop_alpha(rig), 0.01f, 1e-4);
  EXPECT_TRUE(s.is_transition);
  // Starts at 1 because the step above already belongs to the fade. The limit of 200 ends the loop
  // if the fade never finishes.
  int frames = 1;
  while (s.is_transition && frames < 200) {
    rig.step();
    ++frames;
  }
  // The alpha stays under 0.7: 0.69 after 69 frames, and the 70th begins god mode.
  EXPECT_NEAR(frames, 70, 1);  // float steps of 0.01 may need one more
  EXPECT_LT(backdrop_alpha(rig), 0.7f);
  EXPECT_TRUE(s.is_god_mode);
  EXPECT_EQ(music.clip().name, "bgm2");
  EXPECT_EQ(music.priority(), 1);
  EXPECT_NEAR(music.volume(), 0.98f, 1e-4);

  // 25 s of real time; the red meter falls meanwhile.
  rig.step(60 * 12);
  EXPECT_TRUE(s.is_god_mode);
  // After 12 of 25 s, 13 are left, so the meter's x scale is 13 / 25 = 0.52.
  EXPECT_NEAR(s.god_meter_red->game_object().local_scale().x, 13.0f / 25.0f, 0.01f);
  // 12 + 13 s make the full 25, and two more frames carry the clock past the end whatever the
  // rounding.
  rig.step(60 * 13 + 2);
  EXPECT_FALSE(s.is_god_mode);
  EXPECT_TRUE(shown(s.god_meter_blue));
  EXPECT_FALSE(shown(s.god_meter_red));
  EXPECT_FLOAT_EQ(backdrop_alpha(rig), 0.0f);
  EXPECT_EQ(music.clip().name, "bgm1");
  // From 0 back up by 0.02 a frame until it is no longer under 0.5.
  EXPECT_NEAR(music.volume(), 0.02f, 0.021f);
  // Reaching 0.5 from 0 takes 25 steps of 0.02, so 40 frames are enough.
  rig.step(40);
  EXPECT_NEAR(music.volume(), 0.5f, 0.021f);
}

TEST(GodButton, SlidesInSoundsOnceRestsAndLeaves) {
  GameSceneRig rig;
  GameSceneScript& s = rig.scene();
  engine::GameObject& button = s.button_god->game_object();
  const auto x = [&] { return button.world_position().x; };
  EXPECT_FLOAT_EQ(x(), s.god_off_position);
  rig.session().is_god_button = true;
  rig.step(10);
  // Ten frames at 0.03 each: the button comes in from the right, towards smaller x.
  EXPECT_NEAR(x(), s.god_off_position - 0.3f, 1e-3);
  s.button_god->click();  // still sliding: the click is ignored
  EXPECT_FALSE(s.is_panel);

  rig.step(70);
  EXPECT_LT(x(), s.god_position);
  EXPECT_EQ(rig.sounds_of("GodSoundObject"), 1);
  // By now the button has been out for 380 frames and the sound must still have played only once,
  // when it arrived and not on each frame of rest.
  rig.step(300);
  EXPECT_EQ(rig.sounds_of("GodSoundObject"), 1);
  EXPECT_TRUE(rig.session().is_god_button);
  rig.step(250);
  // The flag was still set after 380 frames and is cleared by frame 630, so the test fixes the end
  // of the rest only to within that window.
  EXPECT_FALSE(rig.session().is_god_button);
  EXPECT_FLOAT_EQ(x(), s.god_off_position);
}

TEST(GodButton, AClickIsTakenOnlyLeftOfItsStopAndWithoutAPanel) {
  struct Case {
    const char* name;
    float offset_from_stop;
    bool panel_open;
    bool opens;
  } cases[] = {
      {"left_of_the_stop", -0.01f, false, true},
      {"exactly_at_the_stop", 0.0f, false, false},
      {"right_of_the_stop", 0.01f, false, false},
      {"panel_open", -0.01f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameSceneRig rig;
    GameSceneScript& s = rig.scene();
    // The button is put in place directly, without the slide. The comparison with the stop is
    // strict: at an offset of exactly 0 the click is still refused.
    s.button_god->game_object().set_world_position({s.god_position + c.offset_from_stop, 1.5f, 0.0f});
    s.is_panel = c.panel_open;
    s.on_god_button();
    rig.step();
    EXPECT_EQ(rig.engine().find("Canvas/PanelGod") != nullptr, c.opens);
    EXPECT_EQ(rig.sounds_of("DecisionSound1Object"), c.opens ? 1 : 0);
  }
}

TEST(GodOffer, NoParksTheButtonYesAlsoMutesTheMusicAndAsksForTheVideo) {
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    GameSceneRig rig;
    GameSceneScript& s = rig.scene();
    std::vector<std::string> log;
    rig.engine().add_log_sink([&log](std::string_view line) { log.emplace_back(line); });
    rig.session().is_god_button = true;
    // Just left of the stop, the only side on which a click on the button is accepted.
    s.button_god->game_object().set_world_position({s.god_position - 0.01f, 1.5f, 0.0f});
    s.on_god_button();
    rig.step();
    // These stop the test when the panel is absent, since the lines below use its children without
    // checking.
    ASSERT_TRUE(s.is_panel);
    engine::GameObject* panel = rig.engine().find("Canvas/PanelGod");
    ASSERT_NE(panel, nullptr);
    // The rig's default language is English, which the expected label relies on.
    EXPECT_EQ(panel->find_child("ButtonYes/Text")->get_component<engine::Text>()->text(), "Yes");
    ASSERT_TRUE(panel->find_child(yes ? "ButtonYes" : "ButtonNo")->get_component<engine::Button>()->click());
    rig.step();
    EXPECT_FALSE(s.is_panel);
    EXPECT_FALSE(rig.session().is_god_button);
    EXPECT_FLOAT_EQ(s.button_god->game_object().world_position().x, s.god_off_position);
    EXPECT_EQ(rig.engine().find("Canvas/PanelGod"), nullptr);
    EXPECT_EQ(s.is_video, yes);
    // No advert is ever loaded here, so the music comes back at once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "rewarded video: no advert loaded"), yes ? 1 : 0);
    if (yes) {
      EXPECT_FLOAT_EQ(s.sound_source->volume(), 1.0f);
    }
  }
}

TEST(GodStartPanel, ItsButtonStartsGodModeOnceTheTutorialIsSeen) {
  for (int tutorial9 : {1, 0}) {
    GameSceneRig rig({.tutorial9 = tutorial9});
    GameSceneScript& s = rig.scene();
    engine::GameObject& panel = rig.engine().create_object("PanelGodStart");
    auto& script = panel.add_component<GodStartScript>();
    rig.session().is_god_button = true;
    rig.step();
    // The panel's script raises the flag by itself once it has run a frame; the test never sets
    // it.
    EXPECT_TRUE(s.is_panel);
    // The click calls god_start() while this panel still counts as open, and the flag is cleared
    // after that. With the tutorial not yet seen, this is the open-panel case of the GodStart
    // test, where nothing starts and no tutorial panel appears.
    script.on_click();
    rig.step();
    EXPECT_FALSE(s.is_panel);
    EXPECT_FALSE(rig.session().is_god_button);
    // With the tutorial panel still to show, the open panel keeps god_start from doing more.
    EXPECT_EQ(static_cast<bool>(s.is_transition), tutorial9 == 1) << tutorial9;
    EXPECT_EQ(rig.engine().find("Canvas/PanelTutorial9"), nullptr);
  }
}

TEST(Thunder, AStrikeKillsEveryGoblinItTouchesWithoutSmashOrGauge) {
  GameSceneRig rig;
  GoblinBehaviourScript& a = rig.goblin_at({0.0f, 0.2f});
  GoblinBehaviourScript& b = rig.goblin_at({0.4f, -0.2f});
  GoblinBehaviourScript& far = rig.goblin_at({-2.0f, 2.0f});
  rig.step(10);
  GameSceneScript& s = rig.scene();
  // Both populations get a known value so that the two kills can be read off as 100 - 2 = 98.
  s.population_client = 100;
  s.population_server = 100;
  rig.session().gauge = 5;
  s.is_god_mode = true;
  // Has to go with the line above: god mode's 25 s are counted from this time, and an old value
  // could end the mode before the touch.
  s.time_god_start = rig.engine().real_time();
  // The touch hits neither goblin's centre: it lies about 0.28 from both a and b, and almost 3
  // from the third, so one strike must reach two and spare one.
  rig.touch_world({{0.2f, 0.0f}});
  rig.step();
  EXPECT_EQ(a.status, GoblinBehaviourScript::STATUS_LIST::DOWN);
  EXPECT_EQ(b.status, GoblinBehaviourScript::STATUS_LIST::DOWN);
  EXPECT_EQ(far.status, GoblinBehaviourScript::STATUS_LIST::FREE);
  EXPECT_EQ(s.population_stock, 2);
  EXPECT_EQ(s.total_point_client, 2u);
  EXPECT_EQ(s.population_client, 98u);
  // Kills by thunder count for points and population but do not feed the gauge, unlike kills by
  // touch.
  EXPECT_EQ(rig.session().gauge, 5);
  EXPECT_EQ(rig.sounds_of("SmashSoundObject"), 0);

  // The strike's timeline lands it with its sound, then removes it.
  rig.step(60);
  // One sound for the strike as a whole, although it killed two goblins.
  EXPECT_EQ(rig.sounds_of("Thunder(Clone)"), 1);
  EXPECT_TRUE(rig.engine().find_all_with_tag("thunder").empty());
}

}  // namespace
}  // namespace poromina::testing
