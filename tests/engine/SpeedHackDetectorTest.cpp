// The speed-hack detector against clocks the test moves.

#include <gtest/gtest.h>

#include "platform/anticheat/SpeedHackDetector.h"
#include "tests/support/EngineFixture.h"

namespace poromina {
namespace {

using anticheat::SpeedHackDetector;

class SpeedHackDetectorTest : public testing::EngineFixture {
 protected:
  SpeedHackDetectorTest() : detector(engine.create_object("GameSceneObject").add_component<SpeedHackDetector>()) {
    detector.set_clocks([this] { return game; }, [this] { return real; });
  }

  // Moves both clocks in quarter seconds of real time (exact in binary, so
  // the checks fall on whole seconds), game time at `rate`.
  void run(double real_seconds, double rate) {
    for (int i = 0; i < static_cast<int>(real_seconds * 4.0 + 0.5); ++i) {
      real += 0.25;
      game += 0.25 * rate;
      detector.poll();
    }
  }

  double game = 100.0;  // the clocks need not share an origin
  double real = 4.0;
  int reports = 0;
  SpeedHackDetector& detector;
};

TEST_F(SpeedHackDetectorTest, ReportsOnceOnlyWhenGameTimeStaysFast) {
  struct Case {
    const char* what;
    double rate;
    double seconds;
    int reports;
  } cases[] = {
      {"even clocks", 1.0, 20.0, 0},
      {"within the tolerance", 1.15, 20.0, 0},
      {"slow game time", 0.5, 20.0, 0},
      {"twice as fast, short of three checks", 2.0, 2.5, 0},
      {"twice as fast", 2.0, 3.0, 1},
      {"twice as fast for long", 2.0, 30.0, 1},
  };
  for (const Case& c : cases) {
    reports = 0;
    detector.start_detection([this] { ++reports; });
    run(c.seconds, c.rate);
    EXPECT_EQ(reports, c.reports) << c.what;
    EXPECT_EQ(detector.detected(), c.reports > 0) << c.what;
  }
}

TEST_F(SpeedHackDetectorTest, ANormalCheckBetweenFastOnesStartsTheCountAgain) {
  detector.start_detection([this] { ++reports; });
  for (int i = 0; i < 10; ++i) {
    run(2.0, 3.0);
    run(1.0, 1.0);
  }
  EXPECT_EQ(reports, 0);
  run(3.0, 3.0);
  EXPECT_EQ(reports, 1);
}

TEST_F(SpeedHackDetectorTest, StoppedOrUnstartedItReportsNothing) {
  run(10.0, 4.0);
  detector.start_detection([this] { ++reports; });
  detector.stop_detection();
  run(10.0, 4.0);
  EXPECT_EQ(reports, 0);
}

TEST_F(SpeedHackDetectorTest, ChecksItselfEveryFrame) {
  // Unset clocks: the engine's game time against the services' clock. The
  // fixture's frames advance its virtual clock, and game time with it.
  SpeedHackDetector& own = engine.create_object("Other").add_component<SpeedHackDetector>();
  own.start_detection([this] { ++reports; });
  step(600);
  EXPECT_EQ(reports, 0);

  // A game clock that runs at twice the frames' pace.
  own.set_clocks([this] { return 2.0 * engine.time(); }, [this] { return clock.now(); });
  own.start_detection([this] { ++reports; });
  step(240);
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace poromina
