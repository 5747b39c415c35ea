// The animation state machine and the timeline.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/animation/Animator.h"
#include "platform/engine/animation/Timeline.h"
#include "tests/support/EngineFixture.h"

namespace poromina {
namespace {

using engine::AnimationClip;
using engine::AnimationEvent;
using engine::Animator;
using engine::AnimatorController;
using engine::AnimatorTransition;
using engine::GameObject;

// idle <-> walk on "IS_WALK"; idle or walk -> fall on "DOWN"; the fall ends
// with an event; the walk marks every lap.
class AnimatorTest : public testing::EngineFixture {
 protected:
  // Each add call returns the index that the transitions below refer to, so parameters and states
  // must be added before the transitions that use them. Idle goes in first and is where the tests
  // find the animator before a parameter is set. The clip events write to the journal through the
  // captured this, so they must not fire after the fixture is gone.
  AnimatorTest() {
    auto c = std::make_shared<AnimatorController>();
    const int is_walk = c->add_bool("IS_WALK");
    const int down = c->add_trigger("DOWN");
    const int idle = c->add_state("Base Layer.idle", AnimationClip{"idle", 1.0f, true, {}});
    const int walk = c->add_state(
        "Base Layer.walk",
        AnimationClip{"walk", 0.5f, true, {AnimationEvent{0.5f, [this](GameObject&) { journal.push_back("lap"); }}}});
    // The event sits exactly on the end of a clip that does not loop, so reaching 0.09 s has to
    // fire it once and never again.
    const int fall = c->add_state(
        "Base Layer.fall",
        AnimationClip{"fall", 0.09f, false, {AnimationEvent{0.09f, [this](GameObject& o) {
                                                              journal.push_back("fallen " + o.name());
                                                            }}}});
    c->add_transition({idle, walk, {{is_walk, true}}});
    c->add_transition({walk, idle, {{is_walk, false}}});
    c->add_transition({idle, fall, {{down, true}}});
    c->add_transition({walk, fall, {{down, true}}});
    animator = &engine.create_object("goblin").add_component<Animator>(c);
  }

  // Borrowed from the goblin object, so it is good only while that object lives.
  Animator* animator = nullptr;
};

TEST_F(AnimatorTest, BoolParameterLeadsBetweenIdleAndWalk) {
  step();
  EXPECT_EQ(animator->current_state_name(), "Base Layer.idle");
  animator->set_bool("IS_WALK", true);
  step();
  EXPECT_TRUE(animator->is_in_state("Base Layer.walk"));
  step(5);
  EXPECT_TRUE(animator->is_in_state("Base Layer.walk")) << "the bool holds the state";
  animator->set_bool("IS_WALK", false);
  step();
  EXPECT_TRUE(animator->is_in_state("Base Layer.idle"));
}

TEST_F(AnimatorTest, TriggerIsTakenOnceAndTheFallsEndFiresOnce) {
  step();
  animator->set_trigger("DOWN");
  // The frame that takes the trigger already counts towards the fall. With frames of 1/60 s, this
  // one and the next four make 0.083 s, short of 0.09; one more makes 0.1.
  step();
  EXPECT_TRUE(animator->is_in_state("Base Layer.fall"));
  animator->set_trigger("DOWN");  // set again while falling: nothing leads from the fall
  step(4);                        // the fall's 0.09 s end in its sixth frame
  EXPECT_TRUE(journal.empty());
  step();
  EXPECT_EQ(journal, std::vector<std::string>{"fallen goblin"});
  step(30);
  EXPECT_EQ(journal.size(), 1u) << "a clip that does not loop ends once";
  EXPECT_TRUE(animator->is_in_state("Base Layer.fall"));
}

TEST_F(AnimatorTest, LoopingClipFiresItsEventEveryLapEvenInOneLongFrame) {
  animator->set_bool("IS_WALK", true);
  // A zero-length advance takes the transition without spending time, so the walk starts counting
  // from 0.
  animator->advance(0.0f);
  animator->advance(0.45f);
  EXPECT_TRUE(journal.empty());
  // 0.45 + 0.1 = 0.55 s, which passes the lap end at 0.5 once.
  animator->advance(0.1f);
  EXPECT_EQ(journal.size(), 1u);
  animator->advance(1.2f);  // passes two more lap ends
  EXPECT_EQ(journal.size(), 3u);
  // State time runs on across laps instead of wrapping at 0.5: 0.45 + 0.1 + 1.2 = 1.75, with lap
  // ends at 0.5, 1.0 and 1.5.
  EXPECT_NEAR(animator->state_time(), 1.75f, 1e-5f);
}

TEST_F(AnimatorTest, UnknownParameterIsLoggedAndChangesNothing) {
  step();
  animator->set_bool("IS_RUN", true);
  animator->set_trigger("IS_WALK");  // a bool, not a trigger
  step();
  EXPECT_TRUE(animator->is_in_state("Base Layer.idle"));
  EXPECT_EQ(events("log").size(), 2u);
}

TEST_F(AnimatorTest, AnyStateTransitionIsNotTakenIntoTheCurrentState) {
  auto c = std::make_shared<AnimatorController>();
  const int hit = c->add_trigger("HIT");
  c->add_state("Base Layer.a", AnimationClip{"a", 1.0f, true, {}});
  const int b = c->add_state("Base Layer.b", AnimationClip{"b", 1.0f, true, {}});
  c->add_transition({AnimatorTransition::kAnyState, b, {{hit, true}}});
  animator->set_controller(c);
  animator->set_trigger("HIT");
  // The transition is taken before the time is added, so b already stands at 0.5 s after this
  // call.
  animator->advance(0.5f);
  EXPECT_TRUE(animator->is_in_state("Base Layer.b"));
  // Set while b is current. Entering b again would leave its clock at 0.25; staying gives 0.5 +
  // 0.25 = 0.75.
  animator->set_trigger("HIT");
  animator->advance(0.25f);
  EXPECT_NEAR(animator->state_time(), 0.75f, 1e-6f) << "b did not start over";
}

TEST_F(AnimatorTest, ExitTimeHoldsATransitionUntilTheClipHasPlayed) {
  auto c = std::make_shared<AnimatorController>();
  c->add_state("Base Layer.a", AnimationClip{"a", 1.0f, false, {}});
  const int b = c->add_state("Base Layer.b", AnimationClip{"b", 1.0f, true, {}});
  // Leaves state 0, which is a, the first one added. It has no conditions, so only the exit time
  // set below holds it back.
  AnimatorTransition t{0, b, {}};
  t.has_exit_time = true;
  t.exit_time = 1.0f;
  c->add_transition(t);
  animator->set_controller(c);
  animator->advance(0.9f);
  animator->advance(0.05f);
  EXPECT_TRUE(animator->is_in_state("Base Layer.a"));
  animator->advance(0.1f);  // a has ended
  // The clock stands at 1.05 s, past the exit time. This call adds no time but lets the
  // transitions be looked at again, so the test does not demand the change within the call that
  // ended the clip.
  animator->advance(0.0f);
  EXPECT_TRUE(animator->is_in_state("Base Layer.b"));
}

class TimelineFixture : public testing::EngineFixture {};

TEST_F(TimelineFixture, CuesRunOnceInTimeOrderWhateverTheOrderAdded) {
  GameObject& strike = engine.create_object("Thunder");
  auto& timeline = strike.add_component<engine::Timeline>();
  // The name is captured by value because the cue runs long after this call has returned.
  auto cue = [this](std::string name) {
    return [this, name](GameObject& o) { journal.push_back(name + " " + o.name()); };
  };
  timeline.add_cue(0.49f, "destroy_thunder", cue("destroy"));
  timeline.add_cue(0.09f, "attack_hit", cue("hit"));
  // Due at the same time as the hit; equal times run in the order added.
  timeline.add_cue(0.09f, "flash", cue("flash"));
  step(6);
  EXPECT_EQ(journal, (std::vector<std::string>{"hit Thunder", "flash Thunder"}));
  // 29 frames make 0.483 s, just short of 0.49; the two after them reach 0.517 and run the last
  // cue.
  step(23);
  EXPECT_EQ(journal.size(), 2u);
  step(2);
  EXPECT_EQ(journal.back(), "destroy Thunder");
  EXPECT_TRUE(timeline.finished());
  step(60);
  EXPECT_EQ(journal.size(), 3u);
}

}  // namespace
}  // namespace poromina
