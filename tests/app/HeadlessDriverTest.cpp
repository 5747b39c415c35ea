// The headless driver carrying out a script against an engine in this
// process: what the game sees of each line.

#include "app/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/drivers/headless/HeadlessBackend.h"

namespace poromina::app {
namespace {

using engine::TouchPhase;

// Notes every touch the game sees.
class TouchLog : public engine::Component {
 public:
  explicit TouchLog(std::vector<engine::Touch>* seen) : seen_(seen) {}
  void update() override {
    for (const engine::Touch& t : engine().input().touches()) seen_->push_back(t);
  }

 private:
  std::vector<engine::Touch>* seen_;
};

// A fresh engine per run: a run ends its engine.
struct DriverRun {
  std::vector<engine::Touch> seen;
  drivers::HeadlessBackend backend{{720, 1280}};
  engine::VirtualClock clock;
  engine::Engine engine{{}, backend, clock};
  int status = -1;

  explicit DriverRun(const std::string& script) {
    engine.create_object("TouchLog").add_component<TouchLog>(&seen);
    std::string error;
    auto lines = parse_script(script, "s", &error);
    EXPECT_TRUE(lines) << error;
    DriverOptions options;
    options.fast = true;
    options.script = lines.value_or(std::vector<ScriptLine>{});
    HeadlessDriver driver(engine, &clock, clock, std::move(options));
    status = driver.run();
  }
};

TEST(HeadlessDriver, ATapBeginsAndEndsEvenOnTheLastLine) {
  for (const char* script : {"tap 10 20\n", "tap 10 20\nquit\n", "wait 0.1\ntap 10 20\n"}) {
    const auto run = std::make_unique<DriverRun>(script);
    EXPECT_EQ(run->status, 0) << script;
    ASSERT_EQ(run->seen.size(), 2u) << script;
    EXPECT_EQ(run->seen[0].phase, TouchPhase::Began) << script;
    EXPECT_EQ(run->seen[0].position, (engine::Vec2{10, 20})) << script;
    EXPECT_EQ(run->seen[1].phase, TouchPhase::Ended) << script;
  }
}

}  // namespace
}  // namespace poromina::app
