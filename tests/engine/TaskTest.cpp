/*
 * Runs coroutine tasks owned by a component and checks when they resume: after a span of game
 * time, on the next frame, or once an operation reports that it is done. The component writes a
 * line to its log around its waits, and the tests step the engine and read that log. A task must
 * also end together with the component that owns it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/engine/Engine.h"
#include "tests/support/EngineFixture.h"

namespace poromina {
namespace {

struct Flag final : engine::AsyncOperation {
  std::atomic<bool> done{false};
  bool is_done() const override { return done.load(); }
};

class Waiter : public engine::Component {
 public:
  std::vector<std::string> log;

  engine::Task waits_seconds(float s) {
    log.push_back("begin");
    co_await engine::wait_seconds(s);
    log.push_back("after " + std::to_string(engine().frame_count()));
  }
  engine::Task waits_frames() {
    co_await engine::next_frame();
    log.push_back("frame " + std::to_string(engine().frame_count()));
    co_await engine::next_frame();
    log.push_back("frame " + std::to_string(engine().frame_count()));
  }
  // The operation is taken by value, so the suspended task keeps its own share of it for as long
  // as it waits.
  engine::Task waits_for(std::shared_ptr<const engine::AsyncOperation> op) {
    co_await engine::wait_for(op);
    log.push_back("done");
  }
};

class Tasks : public testing::EngineFixture {
 protected:
  Waiter& waiter = engine.create_object("Waiter").add_component<Waiter>();
};

TEST_F(Tasks, RunToTheirFirstWaitAtOnceThenResumeInGameTime) {
  step();  // frame 1
  waiter.start_task(waiter.waits_seconds(0.1f));
  EXPECT_EQ(waiter.log, std::vector<std::string>{"begin"});
  step(5);  // frames 2..6: 5/60 s < 0.1 s
  EXPECT_EQ(waiter.log.size(), 1u);
  step();  // frame 7: 6/60 = 0.1 s
  EXPECT_EQ(waiter.log.back(), "after 7");
}

TEST_F(Tasks, NextFrameResumesOncePerFrame) {
  step();
  waiter.start_task(waiter.waits_frames());
  // Started after frame 1, the task resumes on frames 2 and 3 and is then finished, so the third
  // step adds nothing.
  step(3);
  EXPECT_EQ(waiter.log, (std::vector<std::string>{"frame 2", "frame 3"}));
}

TEST_F(Tasks, WaitForAnOperationPollsWithoutBlocking) {
  auto op = std::make_shared<Flag>();
  waiter.start_task(waiter.waits_for(op));
  step(10);
  EXPECT_TRUE(waiter.log.empty());
  op->done = true;
  step();
  EXPECT_EQ(waiter.log, std::vector<std::string>{"done"});
}

TEST_F(Tasks, EndWithTheirOwner) {
  auto op = std::make_shared<Flag>();
  waiter.start_task(waiter.waits_for(op));
  // The owner goes while the task is still waiting, and the flag is raised only after a frame has
  // passed.
  engine.destroy(waiter.game_object());
  step();
  op->done = true;
  step(2);  // would touch the destroyed component if the task lived on
  SUCCEED();
}

}  // namespace
}  // namespace poromina
