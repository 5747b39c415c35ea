// A goblin's walk, facing, drawing order, cries and its end.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/engine/SpriteRenderer.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/physics/CircleCollider2D.h"
#include "tests/gamescene/GoblinRig.h"

namespace poromina {
namespace {

using Goblin = GoblinBehaviourScript;
using Dir = Goblin::DIRECTION;
using engine::Vec2;

// Tests here work on a goblin in two ways: through engine steps, which run its own idle, walk and
// fall logic, or by calling walking(), facing() and tap() directly to check one effect alone. The
// scene is the counting one from the rig, so spawns and thunder hits are only tallied.
class GoblinTest : public testing::GoblinRig {
 protected:
  static engine::Animator& animator(Goblin& g) { return *g.game_object().get_component<engine::Animator>(); }
  static engine::SpriteRenderer& sprite(Goblin& g) { return *g.game_object().get_component<engine::SpriteRenderer>(); }
  static Vec2 at(Goblin& g) {
    const engine::Vec3 p = g.game_object().world_position();
    return {p.x, p.y};
  }
  // Counts every sound the backend has played, so it equals the number of cries only while goblins
  // are the sole source of sound in a test.
  std::size_t cries() const { return backend.audio_log().played().size(); }
};

// The map of the rig: x from -3 to 3, y from -4 to 2; walks keep 0.5 from the
// sides and 1 from the top and bottom.
TEST_F(GoblinTest, WalkStartsOnlyInsideTheMarginsForEachDirection) {
  const Goblin::MapBounds map{-3.0f, 3.0f, -4.0f, 2.0f};
  struct Case {
    Dir dir;
    float length;
    Vec2 from;
    bool fits;
  } cases[] = {
      {Dir::UP, 1.0f, {0.0f, 0.0f}, true},  // reaches y 1 = 2 - 1 exactly
      {Dir::UP, 1.0f, {0.0f, 0.01f}, false},
      {Dir::DOWN, 1.0f, {0.0f, -2.0f}, true},  // reaches -3 = -4 + 1 exactly
      {Dir::DOWN, 1.0f, {0.0f, -2.01f}, false},
      {Dir::RIGHT, 0.5f, {2.0f, 0.0f}, true},  // reaches 2.5 = 3 - 0.5 exactly
      {Dir::RIGHT, 0.5f, {2.01f, 0.0f}, false},
      {Dir::LEFT, 0.5f, {-2.0f, 0.0f}, true},
      {Dir::LEFT, 0.5f, {-2.01f, 0.0f}, false},
      // Diagonals: the horizontal part counts as 0.35 of the length, the vertical as 0.7.
      {Dir::RIGHT_UP, 1.0f, {2.14f, 0.29f}, true},
      {Dir::RIGHT_UP, 1.0f, {2.16f, 0.0f}, false},
      {Dir::RIGHT_UP, 1.0f, {0.0f, 0.31f}, false},
      {Dir::RIGHT_DOWN, 1.0f, {2.14f, -2.29f}, true},
      {Dir::RIGHT_DOWN, 1.0f, {0.0f, -2.31f}, false},
      {Dir::LEFT_DOWN, 1.0f, {-2.14f, -2.29f}, true},
      {Dir::LEFT_DOWN, 1.0f, {-2.16f, 0.0f}, false},
      {Dir::LEFT_UP, 1.0f, {-2.14f, 0.29f}, true},
      {Dir::LEFT_UP, 1.0f, {0.0f, 0.31f}, false},
      {Dir::Count, 0.5f, {0.0f, 0.0f}, false},
  };
  // Limits are inclusive. For RIGHT_UP with length 1, x 2.14 ends at 2.49 and fits under 2.5,
  // while 2.16 ends at 2.51 and does not; y 0.29 ends at 0.99 and 0.31 at 1.01 against a limit of
  // 1. Dir::Count is no direction and is refused even in the middle of the map.
  for (const Case& c : cases) {
    EXPECT_EQ(Goblin::walk_fits(c.dir, c.length, c.from, map), c.fits)
        << "direction " << static_cast<int>(c.dir) << " from " << c.from.x << "," << c.from.y;
  }
}

// The last argument is the percentage chance of staying idle: at 100 no check may start a walk, at
// 0 each check must. The two goblins share a starting point, so only that number sets them apart.
TEST_F(GoblinTest, IdleChanceDecidesWhetherAnIdleCheckDrawsAWalk) {
  Goblin& stays = goblin({0.0f, -1.0f, 0.0f}, 100);
  Goblin& walks = goblin({0.0f, -1.0f, 0.0f}, 0);
  step();
  EXPECT_TRUE(animator(walks).get_bool(Goblin::kIsWalk)) << "the first check comes at once";
  step(600);  // twenty idle checks
  EXPECT_FALSE(animator(stays).get_bool(Goblin::kIsWalk));
  // Exact comparison holds because a goblin that never walks is never moved at all.
  EXPECT_EQ(at(stays).x, 0.0f);
  EXPECT_EQ(at(stays).y, -1.0f);
  EXPECT_NE(at(walks).x, 0.0f);
}

TEST_F(GoblinTest, AWalkEndsOnItsDistanceAndTheNextFrameReturnsToIdle) {
  Goblin& g = goblin({0.0f, -1.0f, 0.0f});
  g.speed = 0.9f;  // 0.015 a frame: the last step of a 0.5 walk is a remainder
  step();
  // Direction, distance and the animator flag are set together by hand, in place of a walk drawn
  // by the idle check. The goblin has an idle chance of 100, so it draws none of its own that
  // could disturb the distance.
  g.dict = Dir::RIGHT;
  g.distance = 0.5f;
  animator(g).set_bool(Goblin::kIsWalk, true);
  step();  // the animator takes the walk
  // Has to be an assertion that stops the test: if the walk state were not entered, the distance
  // would never shrink and the loop below would not end.
  ASSERT_TRUE(animator(g).is_in_state(Goblin::kWalkState));
  float last_x = at(g).x;
  float last_step = 0.0f;
  // 0.5 / 0.015 is 33 full steps, which cover 0.495, and a last one of 0.005. A full last step
  // would overshoot to 0.51.
  while (g.distance > 0.0f) {
    step();
    last_step = at(g).x - last_x;
    last_x = at(g).x;
  }
  EXPECT_NEAR(at(g).x, 0.5f, 1e-5f);
  EXPECT_LT(last_step, g.d - 1e-4f) << "the last step moves only what was left";
  // The flag outlives the distance by one frame: the step that uses up the distance leaves it set,
  // and the next step clears it.
  EXPECT_TRUE(animator(g).get_bool(Goblin::kIsWalk));
  step();
  EXPECT_FALSE(animator(g).get_bool(Goblin::kIsWalk));
  step(3);
  EXPECT_TRUE(animator(g).is_in_state(Goblin::kIdleState));
  EXPECT_NEAR(at(g).x, 0.5f, 1e-5f);
}

TEST_F(GoblinTest, StepsMoveFaceAndReorderByDirection) {
  struct Case {
    Dir dir;
    float dx;
    float dy;
    bool faces_right;  // starting from facing left
    bool reordered;
  } cases[] = {
      {Dir::UP, 0.0f, 0.1f, false, true},       {Dir::RIGHT, 0.1f, 0.0f, true, false},
      {Dir::DOWN, 0.0f, -0.1f, false, true},    {Dir::LEFT, -0.1f, 0.0f, false, false},
      {Dir::RIGHT_UP, 0.07f, 0.07f, true, true}, {Dir::RIGHT_DOWN, 0.07f, -0.07f, true, true},
      {Dir::LEFT_DOWN, -0.07f, -0.07f, false, true}, {Dir::LEFT_UP, -0.07f, 0.07f, false, true},
  };
  for (const Case& c : cases) {
    // A new goblin for each case, because the facing expected below assumes a start facing left,
    // and a goblin turned by an earlier case would break that.
    Goblin& g = goblin({0.0f, -1.0f, 0.0f});
    step();
    // The drawing orders worked out for this map are positive, so -1 can only remain if walking()
    // left the order alone. That is expected for plain LEFT and RIGHT, which do not change y.
    sprite(g).set_sorting_order(-1);  // so that a reorder shows
    g.walking(c.dir, 0.1f);
    const std::string what = "direction " + std::to_string(static_cast<int>(c.dir));
    EXPECT_NEAR(at(g).x, c.dx, 1e-6f) << what;
    EXPECT_NEAR(at(g).y, -1.0f + c.dy, 1e-6f) << what;
    EXPECT_EQ(g.facing_right(), c.faces_right) << what;
    // Facing is shown by mirroring: x scale 1 is left and -1 is right. A diagonal step of 0.1
    // moves 0.07 on each axis and still turns the goblin by its horizontal part.
    EXPECT_EQ(g.game_object().local_scale().x, c.faces_right ? -1.0f : 1.0f) << what;
    EXPECT_EQ(sprite(g).sorting_order() != -1, c.reordered) << what;
    engine.destroy(g.game_object());
  }
}

TEST_F(GoblinTest, FacingTheWayItAlreadyFacesChangesNothing) {
  Goblin& g = goblin({0.0f, 0.0f, 0.0f});
  step();
  // The odd y scale of 2 serves as a marker: it survives only if facing() returns early when the
  // goblin already faces that way.
  g.game_object().set_local_scale({1.0f, 2.0f, 1.0f});  // a scale facing() would overwrite
  g.facing(Goblin::FACING::LEFT);
  EXPECT_EQ(g.game_object().local_scale().y, 2.0f);
  g.facing(Goblin::FACING::RIGHT);
  // The repeated call tells setting from toggling: a toggle would turn the scale back to 1.
  g.facing(Goblin::FACING::RIGHT);
  EXPECT_EQ(g.game_object().local_scale().x, -1.0f);
  EXPECT_TRUE(g.facing_right());
}

TEST_F(GoblinTest, LowerGoblinsAreDrawnInFront) {
  struct Case {
    float y;
    float y_min;
    int order;
  } cases[] = {
      {0.0f, -4.0f, 400}, {-3.0f, -4.0f, 700}, {1.5f, -4.0f, 250}, {0.555f, -4.0f, 344}, {3.0f, -2.0f, 100},
  };
  // The expected orders fit 100 times the size of y + y_min, cut to a whole number. So 0.555 - 4 =
  // -3.445 gives 344, and 3 - 2 = 1 gives 100, positive although the sum changed sign.
  for (const Case& c : cases) EXPECT_EQ(Goblin::order_in_layer(c.y, c.y_min), c.order) << c.y << " " << c.y_min;

  Goblin& high = goblin({0.0f, 1.0f, 0.0f});
  Goblin& low = goblin({0.0f, -3.0f, 0.0f});
  step();  // the idle loop's first step sets the order
  // By the same arithmetic y 1 gives 300 and y -3 gives 700; the higher order is drawn on top.
  EXPECT_GT(sprite(low).sorting_order(), sprite(high).sorting_order());
}

TEST_F(GoblinTest, TapOnAGoblinAlreadyDownCriesAgainAndItKeepsFalling) {
  Goblin& g = goblin({0.0f, 0.0f, 0.0f});
  step();
  g.tap();
  step();
  g.tap();
  EXPECT_EQ(cries(), 2u);
  EXPECT_EQ(g.status, Goblin::STATUS_LIST::DOWN);
  EXPECT_TRUE(g.game_object().get_component<engine::Collider2D>()->enabled()) << "still tappable while it falls";
  // Measured after the second tap, so the ten frames below show that it neither stopped nor
  // restarted the motion: each frame still adds 0.03 to y and takes 0.01 from alpha.
  const float y = at(g).y;
  const float alpha = sprite(g).color().a;
  step(10);
  EXPECT_NEAR(at(g).y - y, 0.3f, 1e-5f);
  EXPECT_NEAR(alpha - sprite(g).color().a, 0.1f, 1e-5f);
  EXPECT_EQ(scene->thunder_hits, 0);
}

TEST_F(GoblinTest, EveryThunderContactCountsEvenOnAGoblinAlreadyDown) {
  Goblin& g = goblin({0.0f, 0.0f, 0.0f});
  engine::GameObject& other = engine.create_object("Spark");  // a trigger without the tag
  // It overlaps the goblin exactly, so the FREE status after the step shows that the tag decides,
  // not the contact alone.
  other.add_component<engine::CircleCollider2D>(0.5f).set_trigger(true);
  step();
  EXPECT_EQ(g.status, Goblin::STATUS_LIST::FREE);

  auto strike = [this](engine::Vec3 at_point) {
    engine::GameObject& t = engine.create_object("Thunder");
    t.set_tag("thunder");
    t.set_local_position(at_point);
    t.add_component<engine::CircleCollider2D>(0.5f).set_trigger(true);
    return &t;
  };
  engine::GameObject* first = strike({0.2f, 0.0f, 0.0f});
  step();
  EXPECT_EQ(scene->thunder_hits, 1);
  EXPECT_EQ(g.status, Goblin::STATUS_LIST::DOWN);
  // The first strike goes before the second comes, so the second count must stem from a new
  // contact and not from the old one being reported again.
  engine.destroy(*first);
  strike({0.0f, 0.2f, 0.0f});
  step();
  EXPECT_EQ(scene->thunder_hits, 2);
  step(20);  // each cry comes within 0.3 s
  // Unlike a tap, thunder makes the goblin cry after a delay, so the cries are counted only after
  // 20 frames, about 0.33 s.
  EXPECT_EQ(cries(), 2u);
}

TEST_F(GoblinTest, CriesAreSofterForClipsTwoAndFour) {
  for (int i = 0; i < 40; ++i) goblin({0.0f, 0.0f, 0.0f});
  step();
  for (engine::GameObject* o : engine.find_all_with_tag("Goblin")) o->get_component<Goblin>()->tap();
  // Checked without a step in between: a tap cries at once. It must stop the test if wrong, as the
  // volumes and the set below depend on 40 samples.
  ASSERT_EQ(cries(), 40u);
  std::set<std::string> heard;
  for (const engine::PlayedSound& s : backend.audio_log().played()) {
    // Reads only the last character, so it holds for single-digit clip names: "goblin_cry_3" gives
    // 2 and the volume 0.15, "goblin_cry_5" gives 4 and 0.25.
    const int clip = s.clip.back() - '1';  // "goblin_cry_<n>" holds clip n - 1
    heard.insert(s.clip);
    EXPECT_FLOAT_EQ(s.volume, clip == 2 ? 0.15f : clip == 4 ? 0.25f : 0.3f) << s.clip;
  }
  // The clip is drawn at random. If all five are equally likely, the chance that 40 cries miss one
  // of them is below one in a thousand.
  EXPECT_EQ(heard.size(), 5u) << "every clip can be drawn";
}

TEST_F(GoblinTest, FallEndRemovesTheGoblinSpawnsOneAndShowsTheTutorialPanelOnlyWhenDue) {
  struct Case {
    const char* what;
    int tutorial8;
    bool panel_open;
    bool shows_panel;
  } cases[] = {
      {"tutorial running, no panel", 0, false, true},
      {"tutorial running, a panel open", 0, true, false},
      {"tutorial done", 1, false, false},
  };
  for (const Case& c : cases) {
    // All cases share one scene, so the tutorial flag, the panel flag and the spawn count are set
    // afresh each time.
    scene->tutorial8 = c.tutorial8;
    scene->is_panel = c.panel_open;
    scene->spawned = 0;
    Goblin& g = goblin({0.0f, 0.0f, 0.0f});
    step();
    g.tap();
    // The wait can end only because the rig's enemy_generation() counts and creates nothing; a
    // real replacement would carry the same tag and keep the search from coming up empty.
    EXPECT_TRUE(step_until([&] { return engine.find_with_tag("Goblin") == nullptr; }, 3.0)) << c.what;
    EXPECT_EQ(scene->spawned, 1) << c.what;
    engine::GameObject* panel = engine.find("Canvas/PanelTutorial2");
    EXPECT_EQ(panel != nullptr, c.shows_panel) << c.what;
    // The flag must be true afterwards both when a panel was already open and when this fall
    // opened one.
    EXPECT_EQ(scene->is_panel, c.panel_open || c.shows_panel) << c.what;
    // A panel left behind would be found by the next case, which expects none.
    if (panel != nullptr) engine.destroy(*panel);
    step();
  }
}

}  // namespace
}  // namespace poromina
