// The 2D point query and trigger contacts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/physics/BoxCollider2D.h"
#include "platform/engine/physics/CircleCollider2D.h"
#include "tests/support/EngineFixture.h"

namespace poromina {
namespace {

using engine::BoxCollider2D;
using engine::CircleCollider2D;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

// Writes "<self> <- <other>" for every trigger contact its object hears of.
class ContactLog : public engine::Component {
 public:
  // The list is borrowed, not owned, so it has to outlive the component.
  explicit ContactLog(std::vector<std::string>* log) : log_(log) {}
  void on_trigger_enter(GameObject& other) override { log_->push_back(game_object().name() + " <- " + other.name()); }

 private:
  std::vector<std::string>* log_;
};

class PhysicsTest : public testing::EngineFixture {
 protected:
  // The size is the full width and height, not half of it. The object is returned so that a test
  // can still scale, move or disable it.
  GameObject& box(std::string name, Vec3 at, Vec2 size, bool trigger = false) {
    GameObject& o = engine.create_object(std::move(name));
    o.set_local_position(at);
    o.add_component<BoxCollider2D>(size).set_trigger(trigger);
    o.add_component<ContactLog>(&journal);
    return o;
  }
  GameObject& circle(std::string name, Vec3 at, float radius, bool trigger = false) {
    GameObject& o = engine.create_object(std::move(name));
    o.set_local_position(at);
    o.add_component<CircleCollider2D>(radius).set_trigger(trigger);
    o.add_component<ContactLog>(&journal);
    return o;
  }
  // A miss gives an empty name, so the tables below can write "" for a point that nothing holds.
  std::string hit(Vec2 p) const {
    const engine::Collider2D* c = engine.physics().overlap_point(p);
    return c == nullptr ? "" : c->game_object().name();
  }
};

TEST_F(PhysicsTest, PointQueryFindsTheFirstColliderThatHoldsThePoint) {
  GameObject& scaled = box("scaled", {0, 0, 0}, {1.0f, 1.0f});
  scaled.set_local_scale({-2.0f, 1.0f, 1.0f});  // mirrored: the box still spans x -1..1
  // The offset lifts the box's centre to (5, 1), so it spans y 0.5 to 1.5: y 1.2 is in, y -0.2 is
  // out.
  box("offset", {5, 0, 0}, {1.0f, 1.0f}).get_component<BoxCollider2D>()->set_offset({0.0f, 1.0f});
  // From the centre (0, 5), the point (0.7, 5.7) is about 0.99 away and inside, while (0.8, 5.8)
  // is about 1.13 away and outside.
  circle("round", {0, 5, 0}, 1.0f);
  box("under", {0, 0, 0}, {4.0f, 4.0f});  // joined later: scaled wins where both hold the point

  struct Case {
    Vec2 p;
    const char* expected;
  } cases[] = {
      {{0.9f, 0.4f}, "scaled"},  {{-0.9f, -0.4f}, "scaled"}, {{1.5f, 0.0f}, "under"}, {{3.0f, 0.0f}, ""},
      {{5.0f, 1.2f}, "offset"},  {{5.0f, -0.2f}, ""},         {{0.7f, 5.7f}, "round"}, {{0.8f, 5.8f}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(hit(c.p), c.expected) << c.p.x << "," << c.p.y;
}

TEST_F(PhysicsTest, PointQuerySkipsDisabledCollidersAndHiddenObjects) {
  // All three boxes share one place and join in the order a, b, c, so c can answer only if both
  // earlier ones are skipped.
  GameObject& a = box("a", {0, 0, 0}, {1, 1});
  GameObject& b = box("b", {0, 0, 0}, {1, 1});
  box("c", {0, 0, 0}, {1, 1});
  a.get_component<BoxCollider2D>()->set_enabled(false);
  b.set_active(false);
  EXPECT_EQ(hit({0, 0}), "c");
}

TEST_F(PhysicsTest, ShapesOverlapAtTheirEdgesAndNotBeyond) {
  using engine::WorldShape;
  // The second pair holds half extents: this box ends at x 0.5, just where an equal box centred at
  // x 1.0 begins.
  const WorldShape unit_box{WorldShape::Kind::Box, {0, 0}, {0.5f, 0.5f}, 0.0f};
  // The box's corner (0.5, 0.5) is about 0.707 from (1, 1), so radius 0.7 falls short and 0.71
  // reaches it. The circle at (0, 1.2) is 0.7 above the top edge.
  struct Case {
    WorldShape other;
    bool overlaps;
  } cases[] = {
      {{WorldShape::Kind::Box, {1.0f, 0.0f}, {0.5f, 0.5f}, 0.0f}, true},     // edges touch
      {{WorldShape::Kind::Box, {1.01f, 0.0f}, {0.5f, 0.5f}, 0.0f}, false},
      {{WorldShape::Kind::Circle, {1.0f, 1.0f}, {}, 0.7f}, false},          // past the corner
      {{WorldShape::Kind::Circle, {1.0f, 1.0f}, {}, 0.71f}, true},
      {{WorldShape::Kind::Circle, {0.0f, 1.2f}, {}, 0.71f}, true},          // over the top edge
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unit_box.overlaps(c.other), c.overlaps) << c.other.center.x << "," << c.other.center.y;
    // The answer must not depend on which shape is asked, which matters most for the mixed box and
    // circle pairs.
    EXPECT_EQ(c.other.overlaps(unit_box), c.overlaps);
  }
}

TEST_F(PhysicsTest, ATriggerTellsBothSidesOnceWhenTheOverlapBegins) {
  box("goblin1", {0, 0, 0}, {1, 1});
  box("goblin2", {0.5f, 0, 0}, {1, 1});
  box("far", {9, 0, 0}, {1, 1});
  step();
  EXPECT_TRUE(journal.empty()) << "two plain colliders make no contact";

  // Spans x -0.25 to 0.75, which reaches both goblins but stays well short of the box at 9.
  GameObject& thunder = circle("thunder", {0.25f, 0, 0}, 0.5f, true);
  step();
  EXPECT_EQ(journal, (std::vector<std::string>{"goblin1 <- thunder", "thunder <- goblin1", "goblin2 <- thunder",
                                               "thunder <- goblin2"}));
  journal.clear();
  step(3);
  EXPECT_TRUE(journal.empty()) << "a lasting overlap is told once";

  // A stop in empty space, with a frame of its own, ends the old overlaps before the new one
  // begins. Leaving writes nothing, as the log hears only of entries.
  thunder.set_local_position({20, 0, 0});
  step();
  thunder.set_local_position({9, 0, 0});
  step();
  EXPECT_EQ(journal, (std::vector<std::string>{"far <- thunder", "thunder <- far"}));
}

TEST_F(PhysicsTest, DisabledOrDestroyedCollidersMakeNoContact) {
  GameObject& off = box("off", {0, 0, 0}, {1, 1});
  off.get_component<BoxCollider2D>()->set_enabled(false);
  GameObject& doomed = box("doomed", {0, 0, 0}, {1, 1});
  engine.destroy(doomed);
  // The destruction gets a frame to take effect before the trigger arrives.
  step();
  box("strike", {0, 0, 0}, {1, 1}, true);
  step(2);
  EXPECT_TRUE(journal.empty());
  // The disabled box still counts as a collider; only the destroyed one is gone.
  EXPECT_EQ(engine.physics().collider_count(), 2u);

  // Nothing has moved, yet enabling the collider lets the contact begin on the next frame.
  off.get_component<BoxCollider2D>()->set_enabled(true);
  step();
  EXPECT_EQ(journal, (std::vector<std::string>{"off <- strike", "strike <- off"}));
}

TEST_F(PhysicsTest, TwoTriggersMeetOnce) {
  box("t1", {0, 0, 0}, {1, 1}, true);
  box("t2", {0, 0, 0}, {1, 1}, true);
  step();
  EXPECT_EQ(journal, (std::vector<std::string>{"t1 <- t2", "t2 <- t1"}));
}

}  // namespace
}  // namespace poromina
