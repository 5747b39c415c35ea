/*
 * Checks the engine's scene tree, component hooks, templates, random draws, touch input and camera
 * mapping on small scenes built by hand. Probe components append their label and the hook's name
 * to the fixture's journal, so the order of calls across objects can be compared as one list. The
 * tests move time on with step(), and look both before and after it where a change has to wait for
 * the end of the frame. Trace records, read back with events(), show what the engine reported
 * about scenes, spawns, destruction and active changes. The random and input tests use their
 * objects directly and need no engine.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "tests/support/EngineFixture.h"

namespace poromina {
namespace {

using engine::Component;
using engine::GameObject;
using engine::Vec3;

// Records the hooks it sees into a shared journal.
class Probe : public Component {
 public:
  // The journal is borrowed and must outlive the component, since even on_destroy writes to it.
  explicit Probe(std::vector<std::string>* journal, std::string label = "probe")
      : journal_(journal), label_(std::move(label)) {}
  void awake() override { note("awake"); }
  void start() override { note("start"); }
  void update() override { note("update"); }
  void on_destroy() override { note("destroy"); }
  void on_application_pause(bool paused) override { note(paused ? "pause" : "resume"); }
  void on_application_quit() override { note("quit"); }
  int value = 0;  // set by a builder; awake must see it

 private:
  // Joins label and hook with a colon, as in "made:start", so several probes can share one journal
  // and still be told apart.
  void note(const char* hook) { journal_->push_back(label_ + ":" + hook); }
  std::vector<std::string>* journal_;
  std::string label_;
};

class SceneTree : public testing::EngineFixture {};

TEST_F(SceneTree, FindsActiveObjectsByNamePathAndTag) {
  GameObject& canvas = engine.create_object("Canvas");
  GameObject& panel = engine.create_object("PanelPopulation");
  panel.set_parent(&canvas, false);
  GameObject& label = engine.create_object("TextOku");
  label.set_parent(&panel, false);
  label.set_tag("Label");

  EXPECT_EQ(engine.find("TextOku"), &label);
  EXPECT_EQ(engine.find("Canvas/PanelPopulation/TextOku"), &label);
  EXPECT_EQ(engine.find_with_tag("Label"), &label);
  EXPECT_EQ(canvas.find_child("PanelPopulation/TextOku"), &label);
  EXPECT_EQ(engine.find("Canvas/Nothing"), nullptr);

  // Only the panel is switched off. The label's own flag is untouched, yet the engine's searches
  // must skip it because of its parent.
  panel.set_active(false);
  EXPECT_EQ(engine.find("TextOku"), nullptr) << "inactive parents hide their children";
  EXPECT_EQ(engine.find("Canvas/PanelPopulation/TextOku"), nullptr);
  EXPECT_EQ(engine.find_with_tag("Label"), nullptr);
  EXPECT_EQ(canvas.find_child("PanelPopulation/TextOku"), &label) << "a child is found active or not";

  // A hidden copy of the same path ahead of the shown one does not hide it.
  GameObject& shown = engine.create_object("PanelPopulation");
  // Canvas now has two children with the same name, the first inactive. A path search that stopped
  // at the first matching name would end in the hidden branch and miss this one.
  shown.set_parent(&canvas, false);
  GameObject& shown_label = engine.create_object("TextOku");
  shown_label.set_parent(&shown, false);
  EXPECT_EQ(engine.find("Canvas/PanelPopulation/TextOku"), &shown_label);
  EXPECT_EQ(engine.find("TextOku"), &shown_label);
}

TEST_F(SceneTree, ParentingKeepsLocalOrWorldPlacement) {
  GameObject& parent = engine.create_object("Parent");
  parent.set_local_position({10, 20, 0});
  parent.set_local_scale({2, 2, 1});

  GameObject& keep_local = engine.create_object("A");
  keep_local.set_local_position({1, 1, 0});
  // With false the local position stays as it was and the world position follows from the parent:
  // 10 + 2 * 1 = 12 and 20 + 2 * 1 = 22.
  keep_local.set_parent(&parent, false);
  EXPECT_EQ(keep_local.local_position(), (Vec3{1, 1, 0}));
  EXPECT_EQ(keep_local.world_position(), (Vec3{12, 22, 0}));

  GameObject& keep_world = engine.create_object("B");
  keep_world.set_local_position({14, 24, 0});
  // With true the world position stays and the local one is worked back through the parent's
  // offset and scale: (14 - 10) / 2 = 2 and (24 - 20) / 2 = 2.
  keep_world.set_parent(&parent, true);
  EXPECT_EQ(keep_world.world_position(), (Vec3{14, 24, 0}));
  EXPECT_EQ(keep_world.local_position(), (Vec3{2, 2, 0}));
  EXPECT_EQ(keep_world.path(), "Parent/B");
}

TEST_F(SceneTree, HooksRunInOrderAndAwakeSeesBuilderFields) {
  // Starts at a value no builder sets, so an awake that never ran would not pass for one that saw
  // 0.
  int seen_in_awake = -1;
  class Reader : public Probe {
   public:
    Reader(std::vector<std::string>* j, int* seen) : Probe(j), seen_(seen) {}
    void awake() override {
      *seen_ = value;
      Probe::awake();
    }
    int* seen_;
  };
  engine.register_scene("one", [&](engine::Engine& e) {
    // The field is assigned only after add_component has returned, so awake must wait at least
    // until then to read 7.
    e.create_object("X").add_component<Reader>(&journal, &seen_in_awake).value = 7;
  });
  // Awake has run by the time this returns, with no frame stepped; start waits for the first frame
  // and comes just before that frame's update.
  engine.load_first_scene("one");
  EXPECT_EQ(seen_in_awake, 7);
  step(2);
  EXPECT_EQ(journal, (std::vector<std::string>{"probe:awake", "probe:start", "probe:update", "probe:update"}));
}

TEST_F(SceneTree, InactiveObjectsWakeWhenFirstShown) {
  GameObject& o = engine.create_object("Hidden");
  // Switched off before the component is added, so awake has to be held back. Once the object is
  // shown, awake, start and update all come within one step.
  o.set_active(false);
  o.add_component<Probe>(&journal);
  step();
  EXPECT_TRUE(journal.empty());
  o.set_active(true);
  step();
  EXPECT_EQ(journal, (std::vector<std::string>{"probe:awake", "probe:start", "probe:update"}));
}

TEST_F(SceneTree, AComponentMadeDuringAFrameStartsInTheNextOne) {
  class Maker : public Probe {
   public:
    using Probe::Probe;
    // Logs its own start before making the new object, which puts "maker:start" ahead of
    // "made:awake" in the journal.
    void start() override {
      Probe::start();
      game_object().engine().create_object("Made").add_component<Probe>(journal_of_made, "made");
    }
    std::vector<std::string>* journal_of_made = nullptr;
  };
  // The pointer is filled in after the component is made but before the first step, which is when
  // start needs it.
  engine.create_object("Maker").add_component<Maker>(&journal, "maker").journal_of_made = &journal;
  step(2);
  // The new object wakes at once, between the maker's start and update, but gets no start or
  // update in that frame. Its first start opens the second frame, ahead of the maker's update.
  EXPECT_EQ(journal, (std::vector<std::string>{"maker:awake", "maker:start", "made:awake", "maker:update",
                                               "made:start", "maker:update", "made:update"}));
}

TEST_F(SceneTree, DestructionAndSceneLoadsWaitForTheEndOfTheFrame) {
  engine.register_scene("a", [&](engine::Engine& e) { e.create_object("InA").add_component<Probe>(&journal, "a"); });
  engine.register_scene("b", [&](engine::Engine& e) { e.create_object("InB").add_component<Probe>(&journal, "b"); });
  engine.load_first_scene("a");
  GameObject& keeper = engine.create_object("Keeper");
  keeper.add_component<Probe>(&journal, "keep");
  // The keeper is made outside the scene builders; this mark is what carries it through the load
  // of "b".
  engine.keep_across_scenes(keeper);
  step();

  // Only asks for the load. The old scene's objects can still be found until the next step
  // completes the change.
  engine.load_scene("b");
  EXPECT_NE(engine.find("InA"), nullptr) << "the old scene stays until the frame ends";
  step();
  EXPECT_EQ(engine.scene_name(), "b");
  EXPECT_EQ(engine.find("InA"), nullptr);
  EXPECT_NE(engine.find("InB"), nullptr);
  EXPECT_NE(engine.find("Keeper"), nullptr) << "kept objects survive scene loads";
  EXPECT_NE(std::find(journal.begin(), journal.end(), "a:destroy"), journal.end());
  EXPECT_EQ(events("scene").size(), 2u);

  GameObject* in_b = engine.find("InB");
  engine.destroy(*in_b);
  // A destroyed object can still be found until the frame ends, so the pointer is compared here
  // and not used after the step.
  EXPECT_EQ(engine.find("InB"), in_b);
  step();
  EXPECT_EQ(engine.find("InB"), nullptr);
}

TEST_F(SceneTree, TemplatesMakeFreshNamedCopies) {
  // The builder runs on a new root for each instance, so the two panels get separate Text
  // children.
  const engine::Template panel{"PanelInfo", [](GameObject& root) {
                                 root.set_local_position({0, 100, 0});
                                 root.engine().create_object("Text").set_parent(&root, false);
                               }};
  GameObject& canvas = engine.create_object("Canvas");
  canvas.set_local_position({360, 640, 0});
  GameObject& a = engine.instantiate(panel);
  GameObject& b = engine.instantiate(panel);
  EXPECT_NE(&a, &b);
  EXPECT_EQ(a.name(), "PanelInfo(Clone)");
  a.set_name("PanelInfo");
  a.set_parent(&canvas, false);
  EXPECT_EQ(a.local_position(), (Vec3{0, 100, 0})) << "the template's local placement is kept";
  EXPECT_NE(a.find_child("Text"), nullptr);
  step();
  ASSERT_EQ(events("spawn").size(), 2u);
  // The recorded path has the new name and the parent, although both were set after instantiate;
  // the spawn is reported with the placement the object has by then.
  EXPECT_EQ(events("spawn")[0]["path"], "Canvas/PanelInfo");
  // A row copied into the panel goes with it, and says so.
  const engine::Template row{"Row", nullptr};
  // A template without a builder is allowed and gives a bare object named "Row(Clone)".
  engine.instantiate(row).set_parent(&a, false);
  step();
  engine.destroy(a);
  step();
  // Two records, for the panel and the row. The Text child came from create_object and not from a
  // template, and adds none. The parent comes first, and the row's path still runs through it.
  ASSERT_EQ(events("destroy").size(), 2u);
  EXPECT_EQ(events("destroy")[0]["name"], "PanelInfo");
  EXPECT_EQ(events("destroy")[1]["path"], "Canvas/PanelInfo/Row(Clone)");
}

// What a parent's on_destroy does to its children, which are going too.
class Reacher : public Component {
 public:
  // Must be set before the object is destroyed, as calling an empty std::function throws.
  std::function<void()> on_gone;
  void on_destroy() override { on_gone(); }
};

class Ticker : public Component {
 public:
  explicit Ticker(std::vector<std::string>* journal) : journal_(journal) {}
  void on_destroy() override { journal_->push_back("child:destroy"); }
  // Never ends by itself and writes only after waiting a frame, so a "child:tick" in the journal
  // means that the task outlived its object.
  engine::Task tick() {
    for (;;) {
      co_await engine::next_frame();
      journal_->push_back("child:tick");
    }
  }

 private:
  std::vector<std::string>* journal_;
};

TEST_F(SceneTree, OnDestroyMayReachIntoTheDyingSubtree) {
  // Each case gets only the child's ticker; the last one climbs from it to the parent, so that
  // link must still work while the parent's on_destroy runs.
  const struct {
    const char* name;
    std::function<void(Ticker&)> reach;
  } cases[] = {
      {"destroy a child", [](Ticker& t) { t.engine().destroy(t.game_object()); }},
      {"start a child's task", [](Ticker& t) { t.start_task(t.tick()); }},
      {"add a component to a child", [](Ticker& t) { t.game_object().add_component<Component>(); }},
      {"add a component to itself", [](Ticker& t) { t.game_object().parent()->add_component<Component>(); }},
  };
  for (const auto& c : cases) {
    journal.clear();
    GameObject& parent = engine.create_object("Parent");
    GameObject& child = engine.create_object("Child");
    child.set_parent(&parent, false);
    auto& ticker = child.add_component<Ticker>(&journal);
    // Captured by reference, which holds because the parent is destroyed within the same turn of
    // the loop.
    parent.add_component<Reacher>().on_gone = [&ticker, &c] { c.reach(ticker); };
    step();
    engine.destroy(parent);
    // The first frame carries out the destruction; the other two would bring out a late tick or a
    // second destroy.
    step(3);
    EXPECT_EQ(journal, std::vector<std::string>{"child:destroy"}) << c.name;
  }
}

TEST_F(SceneTree, PauseAndQuitReachActiveComponents) {
  engine.create_object("X").add_component<Probe>(&journal);
  step();
  journal.clear();
  engine.pause(true);
  engine.pause(false);
  // Quit works at once: both the quit and the destroy hooks have run when it returns, without a
  // step.
  engine.quit();
  EXPECT_EQ(journal, (std::vector<std::string>{"probe:pause", "probe:resume", "probe:quit", "probe:destroy"}));
}

TEST_F(SceneTree, ActiveChangesGoToTheTrace) {
  GameObject& o = engine.create_object("Loading");
  o.set_active(false);
  // The object is already inactive, so this changes nothing and must leave no second record.
  o.set_active(false);
  ASSERT_EQ(events("active").size(), 1u);
  EXPECT_EQ(events("active")[0]["path"], "Loading");
  EXPECT_EQ(events("active")[0]["value"], false);
}

TEST(Random, DrawsCoverBothEndsAndRepeatWithTheSeed) {
  engine::Random r(42);
  bool saw_low = false;
  bool saw_high = false;
  for (int i = 0; i < 2000; ++i) {
    // Both ends belong to the range, so 1 and 3 must each turn up. The seed is fixed, so the 2000
    // draws are the same in each run.
    const int v = r.range_int(1, 3);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 3);
    saw_low |= v == 1;
    saw_high |= v == 3;
    const float f = r.range_float(-0.5f, 0.5f);
    ASSERT_GE(f, -0.5f);
    ASSERT_LE(f, 0.5f);
  }
  EXPECT_TRUE(saw_low && saw_high);
  engine::Random a(7);
  engine::Random b(7);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.range_int(0, 1000000), b.range_int(0, 1000000));
  EXPECT_EQ(a.range_int(5, 5), 5);
}

TEST(Input, ATapBeginsInOneFrameAndEndsInTheNext) {
  engine::Input input;
  input.press(0, {10, 20});
  // Press and release both arrive before the first frame. The end is held over to the second, so a
  // quick tap still shows a Began, and the touch is gone in the third.
  input.release(0);
  input.begin_frame();
  ASSERT_EQ(input.touches().size(), 1u);
  EXPECT_EQ(input.touches()[0].phase, engine::TouchPhase::Began);
  input.begin_frame();
  ASSERT_EQ(input.touches().size(), 1u);
  EXPECT_EQ(input.touches()[0].phase, engine::TouchPhase::Ended);
  input.begin_frame();
  EXPECT_TRUE(input.touches().empty());
}

class CameraTest : public testing::EngineFixture {};

TEST_F(CameraTest, ScreenAndWorldPointsMapBothWays) {
  GameObject& cam_object = engine.create_object("Main Camera");
  cam_object.set_tag("MainCamera");
  cam_object.set_local_position({1, 2, -10});
  auto& cam = cam_object.add_component<engine::Camera>();
  // The camera is looked up through the tag set above.
  ASSERT_EQ(engine.main_camera(), &cam);
  // 1280 px tall shows 10 world units: 128 px per unit; the centre is the eye.
  const Vec3 centre = cam.screen_to_world({360, 640, 0});
  EXPECT_FLOAT_EQ(centre.x, 1.0f);
  EXPECT_FLOAT_EQ(centre.y, 2.0f);
  // Screen y grows upwards from the lower left corner, so the origin lies 640 / 128 = 5 units
  // below the eye and 360 / 128 = 2.8125 to its left.
  const Vec3 corner = cam.screen_to_world({0, 0, 0});
  EXPECT_FLOAT_EQ(corner.x, 1.0f - 360.0f / 128.0f);
  EXPECT_FLOAT_EQ(corner.y, 2.0f - 5.0f);
  const engine::Vec2 back = cam.world_to_screen(corner);
  EXPECT_NEAR(back.x, 0.0f, 1e-3);
  EXPECT_NEAR(back.y, 0.0f, 1e-3);
}

}  // namespace
}  // namespace poromina
