// The end scene as the app builds it, entered from an authenticated link with
// a new lap in the session, against the scripted link.

#include <gtest/gtest.h>

#include "tests/support/LayoutCheckRun.h"

#include <string>
#include <vector>

#include "app/Scenes.h"
#include "endscene/EndSceneScript.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Text.h"
#include "platform/settings/Settings.h"
#include "serverlink/GameServerScript.h"
#include "session/PersistedKeys.h"
#include "linkwell/scripted/ScriptedLink.h"
#include "platform/drivers/headless/HeadlessBackend.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/MemoryPrefsStore.h"
#include "session/SingletonScript.h"

namespace poromina {
namespace {

// Seconds, just over the scene's tap guard: the guard test below has a tap refused at 0.9 and
// taken at 1.2.
constexpr double kPastGuard = 1.1;
// The saved lap and the session's lap differ, so reading the saved value tells whether the last
// step has written it: 1 before, 2 after.
constexpr int kStoredLap = 1;
constexpr int kNewLap = 2;

const std::vector<std::string> kOpening{
    "ポロミナをすべて退治しました！", "みなさまのタップのおかげです！", "もうゴブリンはいません。", "この星に平和がおとずれました。",
    "。。。", "。。。。。", "どこからか声が聞こえる", "（クックック）", "（我は神）",
    "（全てのものを支配する存在）", "（おぬしに力を与えよう）", "",
};

// An app run that has authenticated and then left the game scene on a new lap.
class EndSceneRig {
 public:
  // The scripted link is one instance shared by all rigs, so it is reset first; otherwise the
  // network_stop counts would include calls from earlier tests. Trace capture starts before any
  // scene loads, because lines_shown() needs the story's first line as well.
  explicit EndSceneRig(engine::ScreenSize screen = {720, 1280}) : backend(screen) {
    link().reset();
    engine.trace().capture_in_memory(true);
    engine.services().prefs = &plain;
    engine.services().masked_prefs = &masked;
    engine.services().settings = &settings;
    app::register_scenes(engine);
    SingletonScript& s = SingletonScript::Instance(engine);
    step();
    masked.set_int(keys::kLap, kStoredLap);
    // With auto-accept on, the two frames after connection_start are enough to reach
    // AUTHENTICATED.
    link().set_auto_accept(true);
    s.game_server->connection_start("127.0.0.1", "7000");
    step(2);
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a constructor.
    EXPECT_EQ(s.game_server->cstatus, CONNECTION_STATUS::AUTHENTICATED);
    // Each test answers the story's stop itself.
    link().set_auto_accept(false);
    // As the game scene leaves it on a new lap.
    s.current_lap = static_cast<std::int16_t>(kNewLap);
    s.sstatus = SCENE_STATUS::TRANSITION;
    engine.load_scene("endscene");
    step();  // the load, at the end of the frame
    step();  // the scene's start
  }

  static linkwell::scripted::ScriptedLink& link() { return linkwell::scripted::ScriptedLink::instance(); }
  SingletonScript& session() { return SingletonScript::Instance(engine); }

  // Each frame moves the virtual clock by 1/60 s before the engine runs, so step(30) is half a
  // second of story time and step(120) two seconds, whatever the real time taken.
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock.advance(1.0 / 60.0);
      engine.step();
    }
  }
  // The condition is tested before each frame, so one that already holds costs no frame. The
  // result is tested afresh at the end, so success on the very last permitted frame still counts.
  template <class Pred>
  bool step_until(Pred done, int frames) {
    for (int i = 0; i < frames && !done(); ++i) step();
    return done();
  }

  // Looks the script up on each call, so it works only while the end scene's object exists. Once
  // the start scene has replaced it, tests go through engine or session() instead.
  EndSceneScript& scene() const {
    engine::GameObject* o = engine.find("EndSceneObject");
    EndSceneScript* s = o != nullptr ? o->get_component<EndSceneScript>() : nullptr;
    EXPECT_NE(s, nullptr);
    return *s;
  }
  const engine::Text& line() const { return *scene().text; }

  // Fingers land together in one frame and lift in the next.
  void touch(int fingers = 1) {
    for (int f = 0; f < fingers; ++f) engine.input().press(f, {100.0f + 50.0f * f, 600.0f});
    step();
    for (int f = 0; f < fingers; ++f) engine.input().release(f);
    step();
  }
  // The wait is a single jump of the clock with no frame in between, so the frame that sees the
  // press also sees the whole 1.1 s pass. The touch then adds two frames.
  void tap_later(double seconds = kPastGuard) {
    clock.advance(seconds);
    touch();
  }
  // Taps past the guard until the phrase is `phrase`, at most `limit` taps.
  void tap_until(int phrase, int limit = 30) {
    // Running out of taps is not reported here, so callers check the phrase or the lines
    // afterwards. Taps do not get past kWaitingForPanel; that stop needs answer().
    for (int i = 0; i < limit && scene().phrase != phrase; ++i) tap_later();
  }
  // Clicks the button component directly, not through a touch, then runs a frame for the scene to
  // react. A failed ASSERT leaves only this helper, and the calling test carries on.
  void answer(const char* button) {
    engine::GameObject* b = engine.find(std::string("Canvas/PanelEnd/") + button);
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(b->get_component<engine::Button>()->click());
    step();
  }
  // Reads the whole trace since the rig was built, so a later call returns the earlier lines
  // again, followed by the new ones.
  std::vector<std::string> lines_shown() {
    std::vector<std::string> out;
    for (const auto& e : engine.trace().captured()) {
      if (e["event"] == "text" && e["path"] == "Canvas/Text") out.push_back(e["value"]);
    }
    return out;
  }

  // The engine is given pointers to the stores and settings and is built on the backend and clock.
  // It is declared last, so it is destroyed first, while all of these still exist.
  platform::MemoryPrefsStore plain;
  platform::MemoryPrefsStore masked;
  platform::Settings settings;
  drivers::HeadlessBackend backend;
  engine::VirtualClock clock;
  engine::Engine engine{{}, backend, clock};
};

// Every line of the story, and the yes/no panel, on every window shape.
TEST(EndScene, EveryStepFitsEveryWindowShape) {
  for (const engine::ScreenSize screen : testing::layout_screens()) {
    SCOPED_TRACE(testing::screen_name(screen));
    EndSceneRig rig(screen);
    rig.backend.set_record_frames(true);
    // Each round draws a frame, checks the layout, then moves the story on by a tap or an answer.
    // The limit of 30 ends a stuck story, and the check after the loop tells that from reaching
    // phrase 19.
    for (int taps = 0; taps < 30 && rig.scene().phrase != 19; ++taps) {
      rig.step();
      engine::LayoutRules rules;
      if (rig.engine.find("Canvas/PanelEnd") != nullptr) {
        rules.topmost_panel = "Canvas/PanelEnd";
        EXPECT_EQ(testing::layout_faults(rig.engine, rig.backend, rules), "") << "the question";
        rig.answer("ButtonYes");
        continue;
      }
      EXPECT_EQ(testing::layout_faults(rig.engine, rig.backend, rules), "") << rig.line().text();
      rig.tap_later();
      rig.step(3);  // the returning goblins come one a frame
    }
    EXPECT_EQ(rig.scene().phrase, 19);
  }
}

// The hint under the story says a tap goes on whenever one would: not while
// a line still fades in, nor while the question is open; and after the
// answer, when the story box is empty until the next tap.
TEST(EndScene, AHintSaysATapGoesOnWheneverOneWould) {
  EndSceneRig rig;
  const engine::Text& hint = *rig.scene().hint;
  EXPECT_EQ(hint.text(), "") << "the first line is still fading in";
  rig.clock.advance(kPastGuard);
  rig.step(110);
  EXPECT_NE(hint.text(), "") << "the line is shown and a tap would go on";
  rig.tap_until(EndSceneScript::kWaitingForPanel);
  rig.step();
  EXPECT_EQ(hint.text(), "") << "the question is open";
  rig.answer("ButtonYes");
  EXPECT_EQ(rig.line().text(), "");
  rig.clock.advance(kPastGuard);
  rig.step();
  EXPECT_NE(hint.text(), "") << "after the answer the box is empty, so the hint says what to do";
  rig.tap_later();
  EXPECT_EQ(rig.line().text(), "（神の力は、死を与えることもあれば）");
  EXPECT_EQ(hint.text(), "") << "a new line fades in";
}

TEST(EndScene, StartsWithTheFirstLineFadingIn) {
  EndSceneRig rig;
  EXPECT_EQ(rig.line().text(), "ポロミナをすべて退治しました！");
  EXPECT_LT(rig.line().color().a, 0.05f);
  EXPECT_EQ(rig.session().sstatus, SCENE_STATUS::END_SCENE);
  EXPECT_EQ(rig.engine.target_frame_rate(), rig.scene().FRAME_RATE);
  rig.step(120);
  EXPECT_GE(rig.line().color().a, 1.0f);
  EXPECT_EQ(rig.line().color().r, 1.0f) << "the fade moves only the alpha";
}

TEST(EndScene, GuardRefusesTapsWithinASecondWithoutMovingItself) {
  EndSceneRig rig;
  // Seconds after the scene's creation of each tap, and the phrase after it.
  struct Tap {
    double at;
    int phrase;
  };
  // A taken tap restarts the guard and a refused one does not. 1.2 is taken though only 0.3 after
  // the refused 0.9; 2.1 is refused, being 0.9 after 1.2; 2.3 is taken, 1.1 after 1.2 though only
  // 0.2 after the refused 2.1.
  const Tap taps[] = {{0.3, 0}, {0.9, 0}, {1.2, 1}, {2.1, 1}, {2.3, 2}, {2.35, 2}};
  const double created = rig.scene().time_elapsed_tap;
  for (const Tap& t : taps) {
    // Moves to an absolute time, which absorbs the two frames each touch uses. The touch at 2.3
    // ends near 2.333, so the advance to 2.35 is still forward.
    rig.clock.advance(created + t.at - rig.clock.now());
    rig.touch();
    EXPECT_EQ(rig.scene().phrase, t.phrase) << "tap at " << t.at;
  }
}

TEST(EndScene, OnlyNewTouchesAdvanceAndOnlyOneAFrame) {
  EndSceneRig rig;
  // A finger down within the guard, then held, moved and lifted past it.
  rig.engine.input().press(0, {100.0f, 600.0f});
  rig.step();
  // From here the guard alone would let a tap through, so phrase 0 below shows that holding,
  // moving and lifting do not count as taps.
  rig.clock.advance(kPastGuard);
  rig.step(3);
  rig.engine.input().move(0, {300.0f, 300.0f});
  rig.step();
  rig.engine.input().release(0);
  rig.step(2);
  EXPECT_EQ(rig.scene().phrase, 0);

  rig.clock.advance(kPastGuard);
  rig.touch(3);
  EXPECT_EQ(rig.scene().phrase, 1) << "three fingers in one frame are one step";
}

TEST(EndScene, EachAnswerTellsItsOwnMiddleAndBothEndTheLap) {
  struct Case {
    const char* button;
    std::vector<std::string> middle;
  } cases[] = {
      {"ButtonYes", {"（神の力は、死を与えることもあれば）", "（生を与えることもある）"}},
      {"ButtonNo", {"（神の力無くば）", "（ゴブリンの増殖は止められまい）"}},
  };
  for (const Case& c : cases) {
    // A fresh rig for each answer, since the first case ends with the lap saved and the link
    // stopped.
    SCOPED_TRACE(c.button);
    EndSceneRig rig;
    rig.tap_until(EndSceneScript::kWaitingForPanel);
    EXPECT_EQ(rig.lines_shown(), kOpening);
    EXPECT_NE(rig.engine.find("Canvas/PanelEnd"), nullptr);
    rig.tap_later();
    EXPECT_EQ(rig.scene().phrase, EndSceneScript::kWaitingForPanel) << "taps wait for the panel";

    rig.answer(c.button);
    EXPECT_EQ(rig.engine.find("Canvas/PanelEnd"), nullptr);
    rig.tap_until(19);
    std::vector<std::string> expected = kOpening;
    expected.insert(expected.end(), c.middle.begin(), c.middle.end());
    expected.insert(expected.end(), {"。。。え！？", "", "うわああああああああ！！"});
    EXPECT_EQ(rig.lines_shown(), expected);
    // Up to phrase 19 nothing final has happened; the stop and the saved lap both come with the
    // tap that follows.
    EXPECT_EQ(rig.link().count_calls("network_stop"), 0u);
    EXPECT_EQ(rig.masked.get_int(keys::kLap, 0), kStoredLap);

    rig.tap_later();  // the last step
    EXPECT_EQ(rig.line().text(), "");
    EXPECT_EQ(rig.masked.get_int(keys::kLap, 0), kNewLap);
    EXPECT_EQ(rig.link().count_calls("network_stop"), 1u);
    // The link's D_CONNECTED brings the start scene, which connects again.
    rig.link().queue_info(13);
    rig.step(2);
    EXPECT_EQ(rig.engine.scene_name(), "startscene");
    EXPECT_EQ(rig.session().game_server->cstatus, CONNECTION_STATUS::UNCONNECTION);
    EXPECT_EQ(rig.session().sstatus, SCENE_STATUS::START_SCENE);
  }
}

TEST(EndScene, EmptyLinesKeepTheAlphaAndShownLinesFadeInAgain) {
  EndSceneRig rig;
  // The alpha right after each accepted tap, by the phrase the tap acted on.
  for (int i = 0; i < 40 && rig.scene().phrase != 19; ++i) {
    // Read before the frames below, because phrase 17 turns into 18 without a tap once the goblins
    // are back. Both are in the list of phrases that keep the alpha, so either gives the same
    // expectation.
    const int acted_on = rig.scene().phrase;
    if (acted_on == EndSceneScript::kWaitingForPanel) {
      rig.answer("ButtonYes");
      continue;
    }
    // Half a second leaves an alpha from which both outcomes can be told apart: a restarted fade
    // falls below 0.05, a kept one goes on rising.
    rig.step(30);  // a line part faded in
    const float before = rig.line().color().a;
    rig.tap_later();
    const bool keeps = acted_on == 10 || acted_on == 16 || acted_on == 17 || acted_on == 18;
    if (keeps) {
      EXPECT_GT(rig.line().color().a, before) << "phrase " << acted_on;
    } else {
      EXPECT_LT(rig.line().color().a, 0.05f) << "phrase " << acted_on;
    }
  }
  EXPECT_EQ(rig.scene().phrase, 19);
  const float alpha = rig.line().color().a;
  rig.tap_later();
  EXPECT_GE(rig.line().color().a, alpha) << "the last step's empty text keeps it too";
}

TEST(EndScene, GoblinsComeBackOneAFrameAndGoAtTheNextTap) {
  for (int count : {0, 1, 7, 100}) {
    SCOPED_TRACE(count);
    EndSceneRig rig;
    EndSceneScript& scene = rig.scene();
    // Set before step 16, which starts the generation. With 0 the scene must still reach phrase 18
    // by itself.
    scene.goblin_num = count;
    rig.tap_until(EndSceneScript::kWaitingForPanel);
    rig.answer("ButtonNo");
    rig.tap_until(16);
    rig.tap_later();  // step 16 starts the generation
    // Each tap_later runs just two frames, so at one goblin a frame 100 are far from done after
    // two taps, while a count of 0 or 1 could be finished already.
    if (count == 100) {
      EXPECT_LT(rig.engine.find_all_with_tag("Goblin").size(), 10u) << "one goblin a frame";
      // Still coming after the guard: the tap changes nothing but the guard time.
      rig.tap_later();
      EXPECT_EQ(scene.phrase, 17);
      EXPECT_EQ(rig.line().text(), "");
      EXPECT_GT(scene.time_elapsed_tap, rig.clock.now() - 0.1);
    }
    // No tap is needed here: the scene moves to 18 itself, and 300 frames leave ample room for 100
    // goblins.
    ASSERT_TRUE(rig.step_until([&] { return scene.phrase == 18; }, 300));
    const auto goblins = rig.engine.find_all_with_tag("Goblin");
    EXPECT_EQ(static_cast<int>(goblins.size()), count);
    for (const engine::GameObject* g : goblins) {
      const engine::Vec3 p = g->world_position();
      EXPECT_GE(p.x, scene.map_x_min);
      EXPECT_LE(p.x, scene.map_x_max);
      EXPECT_GE(p.y, scene.map_y_min + 0.5f);
      EXPECT_LE(p.y, scene.map_y_max);
    }
    const float alpha_before = rig.line().color().a;
    rig.tap_later();
    EXPECT_EQ(rig.line().text(), "うわああああああああ！！");
    EXPECT_GE(rig.line().color().a, alpha_before) << "shown at once, without a fade";
    EXPECT_TRUE(rig.engine.find_all_with_tag("Goblin").empty());
    EXPECT_EQ(scene.phrase, 19);
  }
}

TEST(EndScene, QuittingDuringTheStoryStopsTheLinkAndKeepsTheOldLap) {
  EndSceneRig rig;
  rig.tap_until(5);
  // Counted just before quitting, so that the check covers only the calls quit() causes.
  const std::size_t stops_before = rig.link().count_calls("network_stop");
  rig.engine.quit();
  // One from the scene's quit handler, one from the server link's own end.
  EXPECT_EQ(rig.link().count_calls("network_stop"), stops_before + 2);
  EXPECT_EQ(rig.masked.get_int(keys::kLap, 0), kStoredLap);
}

TEST(EndScene, LastStepRepeatsUntilTheLinkReportsTheDisconnection) {
  EndSceneRig rig;
  rig.tap_until(EndSceneScript::kWaitingForPanel);
  rig.answer("ButtonYes");
  rig.tap_until(19);
  // Both taps act on the last step: each asks the link to stop, and the scene stays until the link
  // reports back. Saving the lap twice does no harm, as it writes the same 2.
  rig.tap_later();
  rig.tap_later();
  EXPECT_EQ(rig.link().count_calls("network_stop"), 2u);
  EXPECT_EQ(rig.masked.get_int(keys::kLap, 0), kNewLap);
  EXPECT_EQ(rig.engine.scene_name(), "endscene");
  rig.link().queue_info(13);  // D_CONNECTED
  rig.step(2);
  EXPECT_EQ(rig.engine.scene_name(), "startscene");
}

}  // namespace
}  // namespace poromina
