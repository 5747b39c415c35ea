// Touch handling: at most one kill or one strike a frame, the cool-downs on
// the real-time clock, touches over UI, and what a kill changes.

#include <gtest/gtest.h>

#include "platform/engine/ui/Button.h"
#include "tests/gamescene/GameSceneRig.h"

namespace poromina::testing {
namespace {

using engine::Vec2;
using Status = GoblinBehaviourScript::STATUS_LIST;

// The goblins stand 2 units apart on one row and the empty ground lies 2 units below the middle,
// so each touch point means one target or none.
constexpr Vec2 kGoblinA{-1.0f, 0.0f};
constexpr Vec2 kGoblinB{1.0f, 0.0f};
constexpr Vec2 kEmptyGround{0.0f, -2.0f};

enum class Touch { GoblinA, GoblinB, Ground, OverButton };

struct TouchCase {
  const char* name;
  // Order matters here: the rows differ in which touch comes first, not just in which targets are
  // touched.
  std::vector<Touch> touches;  // begun in the same frame, in this order
  bool panel_open;
  int kills;
  bool a_down;
  bool b_down;
};

// Each row gets a fresh rig with both goblins standing, then begins its touches in one frame. The
// two-goblin row touches B before A, so it is the order of the touches, not the order of creation,
// that picks the goblin that goes down.
TEST(Touches, OneKillAFrameAndATouchOverUiEndsTheFrame) {
  const TouchCase cases[] = {
      {"goblin", {Touch::GoblinA}, false, 1, true, false},
      {"two_goblins_kill_only_the_first", {Touch::GoblinB, Touch::GoblinA}, false, 1, false, true},
      {"ground_then_goblin", {Touch::Ground, Touch::GoblinA}, false, 1, true, false},
      {"over_ui_first_ends_the_frame", {Touch::OverButton, Touch::GoblinA}, false, 0, false, false},
      {"goblin_then_over_ui", {Touch::GoblinA, Touch::OverButton}, false, 1, true, false},
      {"panel_open", {Touch::GoblinA}, true, 0, false, false},
      {"ground_only", {Touch::Ground}, false, 0, false, false},
  };
  for (const TouchCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameSceneRig rig;
    GoblinBehaviourScript& a = rig.goblin_at(kGoblinA);
    GoblinBehaviourScript& b = rig.goblin_at(kGoblinB);
    rig.step();
    // Set after the first step and before the touches, so the frame that handles them already sees
    // the panel open.
    rig.scene().is_panel = c.panel_open;
    std::vector<Vec2> points;
    for (Touch t : c.touches) {
      switch (t) {
        case Touch::GoblinA: points.push_back(rig.screen_point(kGoblinA)); break;
        case Touch::GoblinB: points.push_back(rig.screen_point(kGoblinB)); break;
        case Touch::Ground: points.push_back(rig.screen_point(kEmptyGround)); break;
        case Touch::OverButton: {
          // The button's place comes from the engine as a screen point, while the goblins and the
          // ground are world points that the rig has to convert. All of them end up in one list of
          // screen points.
          Vec2 at{};
          ASSERT_TRUE(rig.engine().screen_point_of(rig.scene().button_crown_jp->game_object(), at));
          points.push_back(at);
          break;
        }
      }
    }
    rig.touch_screen(points);
    EXPECT_EQ(rig.scene().population_stock, c.kills);
    EXPECT_EQ(rig.scene().total_point_client, static_cast<unsigned>(c.kills));
    EXPECT_EQ(rig.sounds_of("SmashSoundObject"), c.kills);
    // Comparing two booleans checks both directions: the touched goblin must be down, and the
    // other must not be.
    EXPECT_EQ(a.status == Status::DOWN, c.a_down);
    EXPECT_EQ(b.status == Status::DOWN, c.b_down);
  }
}

// In the last row the kill is at 0, the ground touch at 0.015 and the second tap at 0.025. Had the
// ground touch restarted the cool-down, only 0.010 would have passed, less than the 0.015 that the
// first row shows to be too short, and the count would stay at 1.
TEST(Touches, TheTapCoolDownRunsFromTheLastKillOnTheRealClock) {
  struct Case {
    const char* name;
    double ground_after;  // a touch on empty ground this long after the first kill (< 0: none)
    double second_after;  // the second tap on a goblin, after the first kill
    int kills;
  } cases[] = {
      {"too_soon", -1.0, 0.015, 1},
      {"after_the_cool_down", -1.0, 0.03, 2},
      {"ground_does_not_restart_it", 0.015, 0.025, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameSceneRig rig;
    rig.goblin_at(kGoblinA);
    rig.step();
    rig.touch_world({kGoblinA});
    // Each touch's frame lasts the time since the previous touch.
    double elapsed = 0.0;
    if (c.ground_after >= 0.0) {
      rig.touch_world({kEmptyGround}, c.ground_after);
      elapsed = c.ground_after;
    }
    // The times in the table count from the first kill, but a touch takes the time since the
    // previous one: 0.025 - 0.015 = 0.010 in the last row.
    rig.touch_world({kGoblinA}, c.second_after - elapsed);
    EXPECT_EQ(rig.scene().population_stock, c.kills);
  }
}

// The population is unsigned, so taking one from 0 would wrap to a huge number. The last row
// checks that it stays at 0 while the kill still counts in the stock, the total and the text.
TEST(Touches, AKillCountsEverywhereAndTheShownPopulationStopsAtZero) {
  struct Case {
    std::uint64_t population_before;
    std::uint64_t population_after;
  } cases[] = {{500, 499}, {1, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.population_before);
    GameSceneRig rig;
    GoblinBehaviourScript& a = rig.goblin_at(kGoblinA);
    rig.step();
    GameSceneScript& s = rig.scene();
    s.population_client = c.population_before;
    s.population_server = c.population_before;
    rig.touch_world({kGoblinA});
    EXPECT_EQ(s.population_client, c.population_after);
    EXPECT_EQ(s.population_stock, 1);
    EXPECT_EQ(s.total_point_client, 1u);
    EXPECT_EQ(a.status, Status::DOWN);
    EXPECT_EQ(rig.text_at("Canvas/PanelPopulation/ImageTotalPoint/TextValue"), "1");
  }
}

// The goblin is already down when the second tap comes. The 0.1 in between is well past the tap
// cool-down, so the cool-down cannot be what decides the result.
TEST(Touches, AFallingGoblinStillCountsWhileItsColliderIsOn) {
  GameSceneRig rig;
  rig.goblin_at(kGoblinA);
  rig.step();
  rig.touch_world({kGoblinA});
  rig.clock().advance(0.1);
  rig.touch_world({kGoblinA});
  EXPECT_EQ(rig.scene().population_stock, 2);
  EXPECT_EQ(rig.sounds_of("SmashSoundObject"), 2);
}

TEST(Touches, InGodModeATouchStrikesOnceAFrameWithinTheThunderCoolDown) {
  GameSceneRig rig;
  GoblinBehaviourScript& a = rig.goblin_at(kGoblinA);
  rig.step(10);  // past the thunder cool-down from the scene's creation
  GameSceneScript& s = rig.scene();
  s.is_god_mode = true;
  s.time_god_start = rig.engine().real_time();
  // Counts the thunder objects present in the scene, so reaching 2 later needs the first one to be
  // there still.
  const auto strikes = [&] { return rig.engine().find_all_with_tag("thunder").size(); };

  // Two touches in one frame: one strike, at the first touch, 0.4 below it.
  rig.touch_world({kEmptyGround, kGoblinB});
  // Fatal on failure, because the next line uses the found object without a null check.
  ASSERT_EQ(strikes(), 1u);
  const engine::Vec3 at = rig.engine().find_with_tag("thunder")->world_position();
  EXPECT_NEAR(at.x, kEmptyGround.x, 1e-3);
  EXPECT_NEAR(at.y, kEmptyGround.y - 0.4f, 1e-3);
  EXPECT_EQ(a.status, Status::FREE);  // no kill by point query in god mode

  rig.clock().advance(0.05);  // within thunder_cool_time (0.1 s)
  rig.touch_world({kGoblinB});
  EXPECT_EQ(strikes(), 1u);
  // At least 0.15 s have now passed since the first strike, beyond the 0.1 s cool-down.
  rig.clock().advance(0.1);
  rig.touch_world({kGoblinB});
  EXPECT_EQ(strikes(), 2u);
}

// Checks both things a touch can cause: neither a kill nor a strike may come of it.
TEST(Touches, DuringTheFadeTouchesDoNothing) {
  GameSceneRig rig;
  GoblinBehaviourScript& a = rig.goblin_at(kGoblinA);
  rig.step();
  rig.scene().is_transition = true;
  rig.touch_world({kGoblinA});
  EXPECT_EQ(a.status, Status::FREE);
  EXPECT_EQ(rig.scene().population_stock, 0);
  EXPECT_TRUE(rig.engine().find_all_with_tag("thunder").empty());
}

}  // namespace
}  // namespace poromina::testing
