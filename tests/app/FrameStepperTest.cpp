// The browser's frame callbacks turned into the game's steps: the game's
// rate on any screen refresh, jitter without double steps, and a hidden
// page or a stall not caught up.

#include <gtest/gtest.h>

#include "app/web/FrameStepper.h"

namespace poromina {
namespace {

using app::FrameStepper;

// Steps over `seconds` of calls every `interval`, with every other call
// `jitter` seconds late.
int steps_over(FrameStepper& stepper, double& now, double seconds, double interval, int rate, double jitter = 0.0) {
  int steps = 0;
  for (int i = 0; i * interval < seconds; ++i) {
    steps += stepper.steps_due(now + (i % 2 == 1 ? jitter : 0.0), rate);
    now += interval;
  }
  return steps;
}

struct RefreshCase {
  double refresh_hz;
  int rate;
  double jitter;
};

class FrameStepperRateTest : public ::testing::TestWithParam<RefreshCase> {};

TEST_P(FrameStepperRateTest, StepsAtTheGamesRateWhateverTheScreensRefresh) {
  const RefreshCase& c = GetParam();
  FrameStepper stepper;
  double now = 10.0;
  const int steps = steps_over(stepper, now, 5.0, 1.0 / c.refresh_hz, c.rate, c.jitter);
  EXPECT_NEAR(steps, 5 * c.rate, 2) << c.refresh_hz << " Hz for " << c.rate << " frames a second";
}

INSTANTIATE_TEST_SUITE_P(Screens, FrameStepperRateTest,
                         ::testing::Values(RefreshCase{60.0, 60, 0.0}, RefreshCase{120.0, 60, 0.0},
                                           RefreshCase{144.0, 60, 0.0}, RefreshCase{60.0, 30, 0.0},
                                           RefreshCase{30.0, 60, 0.0},  // a slow machine: two steps a call
                                           RefreshCase{60.0, 60, 0.0015}));

TEST(FrameStepperTest, A60HzScreenWithJitterStepsOnceEveryCall) {
  FrameStepper stepper;
  double now = 0.0;
  for (int i = 0; i < 600; ++i) {
    const double late = (i % 3 == 0 ? 0.002 : i % 3 == 1 ? -0.002 : 0.0);
    EXPECT_EQ(stepper.steps_due(now + late, 60), 1) << "call " << i;
    now += 1.0 / 60.0;
  }
}

TEST(FrameStepperTest, AGapCostsAFewStepsAndTheBeatGoesOn) {
  FrameStepper stepper;
  EXPECT_EQ(stepper.steps_due(0.0, 60), 1);  // the first call steps at once
  EXPECT_EQ(stepper.steps_due(1.0 / 60.0, 60), 1);
  // The page was hidden for a minute.
  EXPECT_EQ(stepper.steps_due(60.0, 60), FrameStepper::kMostStepsPerCall);
  double now = 60.0 + 1.0 / 60.0;
  int steps = 0;
  for (int i = 0; i < 60; ++i, now += 1.0 / 60.0) steps += stepper.steps_due(now, 60);
  EXPECT_NEAR(steps, 60, 1);
}

TEST(FrameStepperTest, NoRateMeansSixtyAndTimeGoingBackStepsNothing) {
  FrameStepper stepper;
  EXPECT_EQ(stepper.steps_due(5.0, 0), 1);
  EXPECT_EQ(stepper.steps_due(5.0 + 1.0 / 60.0, -3), 1);
  EXPECT_EQ(stepper.steps_due(4.0, 60), 0);
}

}  // namespace
}  // namespace poromina
