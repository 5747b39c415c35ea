// The fixed-aspect camera on a few screen shapes, and its background camera.

#include <gtest/gtest.h>

#include "gamescene/CameraScript.h"
#include "platform/drivers/headless/HeadlessBackend.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"

namespace poromina {
namespace {

using engine::Camera;
using engine::Viewport;

// One engine per screen: the headless screen size is fixed for a run.
struct Screen {
  // The engine is built with default options on the given backend and clock. No step runs here, so
  // a test can still add cameras and set script fields before the first frame.
  explicit Screen(engine::ScreenSize size) : backend(size), engine({}, backend, clock) {}
  Camera& camera(const char* name) {
    engine::GameObject& o = engine.create_object(name);
    Camera& cam = o.add_component<Camera>();
    o.add_component<CameraScript>();
    return cam;
  }
  // The clock moves before each engine step, so every frame sees a sixtieth of a second gone by.
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock.advance(1.0 / 60.0);
      engine.step();
    }
  }
  // Counts by name over all roots, so a duplicate shows up as 2; a lookup with find() returns one
  // object and would hide it.
  std::size_t background_cameras() const {
    std::size_t n = 0;
    for (engine::GameObject* root : engine.roots()) n += root->name() == CameraScript::kBackgroundCameraName ? 1 : 0;
    return n;
  }

  // Members are built in this order: the backend and the clock must stay above the engine, whose
  // constructor takes both.
  drivers::HeadlessBackend backend;
  engine::VirtualClock clock;
  engine::Engine engine;
};

TEST(CameraScriptTest, ViewportIsTheLargestCentredNineBySixteenRectangle) {
  struct Case {
    engine::ScreenSize screen;
    Viewport expected;
  } cases[] = {
      {{1080, 1920}, {0.0f, 0.0f, 1.0f, 1.0f}},
      {{720, 1280}, {0.0f, 0.0f, 1.0f, 1.0f}},
      // Taller: bars above and below, c = (16 / 9) / (2340 / 1080).
      {{1080, 2340}, {0.0f, (1.0f - 0.820513f) * 0.5f, 1.0f, 0.820513f}},
      // 3 : 4: bars left and right, three quarters wide.
      {{1536, 2048}, {0.125f, 0.0f, 0.75f, 1.0f}},
      // A landscape screen keeps a narrow portrait picture.
      {{1920, 1080}, {(1.0f - 0.316406f) * 0.5f, 0.0f, 0.316406f, 1.0f}},
  };
  for (const Case& c : cases) {
    Screen s(c.screen);
    Camera& cam = s.camera("Main Camera");
    s.step();
    // The viewport is in fractions of the screen. For 1536x2048 the screen aspect is 0.75, so the
    // width is 0.5625 / 0.75 = 0.75 and x is (1 - 0.75) / 2 = 0.125.
    const Viewport v = cam.viewport();
    const std::string what = std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height);
    EXPECT_NEAR(v.x, c.expected.x, 1e-5f) << what;
    EXPECT_NEAR(v.y, c.expected.y, 1e-5f) << what;
    EXPECT_NEAR(v.width, c.expected.width, 1e-5f) << what;
    EXPECT_NEAR(v.height, c.expected.height, 1e-5f) << what;
    EXPECT_NEAR(cam.aspect(), 9.0f / 16.0f, 1e-5f) << what;
    s.step(3);  // a refit, where the float aspect is off in its last bits, gives the same rectangle
    // Compared exactly, since the tolerance used above would let a small drift from one refit to
    // the next go unnoticed.
    EXPECT_EQ(cam.viewport().y, v.y) << what;
    EXPECT_EQ(cam.viewport().height, v.height) << what;
  }
}

TEST(CameraScriptTest, ASecondCameraFindsTheBackgroundCameraAlreadyThere) {
  Screen s({1080, 2340});
  s.camera("Main Camera");
  s.camera("UI Camera");
  s.step();
  EXPECT_EQ(s.background_cameras(), 1u);

  const Camera* bg = s.engine.find(CameraScript::kBackgroundCameraName)->get_component<Camera>();
  EXPECT_EQ(bg->depth(), -99.0f);
  // An empty mask selects no layer, so this camera adds nothing but its solid clear colour, the
  // black of the bars.
  EXPECT_EQ(bg->rendering().culling_mask, 0u);
  EXPECT_EQ(bg->rendering().clear_mode, engine::ClearMode::SolidColor);
  EXPECT_EQ(bg->background(), (engine::Color{0.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(bg->viewport().height, 1.0f) << "the background fills the screen";
}

TEST(CameraScriptTest, AspectAndBarColourSetInTheSceneAreKept) {
  Screen s({1920, 1200});
  engine::GameObject& o = s.engine.create_object("Main Camera");
  Camera& cam = o.add_component<Camera>();
  auto& script = o.add_component<CameraScript>();
  // Both fields are set before the first step, so the script already finds them when it first
  // runs.
  script.aspect = {16.0f, 9.0f};
  script.backgroundColor = {255, 0, 0, 255};
  s.step();
  // 1.6 / 1.7778 = 0.9: the picture takes nine tenths of the height and the full width.
  EXPECT_NEAR(cam.viewport().height, (1920.0f / 1200.0f) / (16.0f / 9.0f), 1e-5f);  // 16:10 is taller than 16:9
  EXPECT_EQ(cam.viewport().width, 1.0f);
  const Camera* bg = s.engine.find(CameraScript::kBackgroundCameraName)->get_component<Camera>();
  EXPECT_EQ(bg->background(), (engine::Color{1.0f, 0.0f, 0.0f, 1.0f}));
}

TEST(CameraScriptTest, EachSceneMakesItsOwnBackgroundCamera) {
  Screen s({1080, 2340});
  s.engine.register_scene("a", [](engine::Engine& e) {
    e.create_object("Main Camera").add_component<Camera>();
    e.find("Main Camera")->add_component<CameraScript>();
  });
  s.engine.load_first_scene("a");
  s.step();
  s.engine.load_scene("a");
  // The first frame carries out the load and the second runs the new scene's script. A count of 2
  // would mean the old background camera survived, 0 that the new scene made none.
  s.step(2);
  EXPECT_EQ(s.background_cameras(), 1u);
}

TEST(CameraScriptTest, TouchesInTheBarsLieOutsideThePicture) {
  Screen s({1080, 2340});
  Camera& cam = s.camera("Main Camera");
  s.step();
  // The picture spans 5 world units above and below its centre.
  const float bar = cam.viewport().y * 2340.0f;
  // The bar is 0.089744 * 2340 = 210 pixels high. Screen y grows upwards, so pixel 210 is the
  // picture's lower edge and 2130 its upper one.
  EXPECT_NEAR(cam.screen_to_world({540.0f, bar, 0.0f}).y, -5.0f, 1e-3f);
  EXPECT_NEAR(cam.screen_to_world({540.0f, 2340.0f - bar, 0.0f}).y, 5.0f, 1e-3f);
  // Pixel 105 is half a bar below the picture. With 1920 pixels for 10 units that is about 0.55
  // units further down, near -5.55, and not clamped to the edge.
  EXPECT_LT(cam.screen_to_world({540.0f, bar / 2.0f, 0.0f}).y, -5.0f);
}

}  // namespace
}  // namespace poromina
