// A new player's nickname, country and prefecture; a returning player's
// start; the English texts of the steps.

#include <gtest/gtest.h>

#include "tests/support/LayoutCheckRun.h"

#include <string>
#include <vector>

#include "linkwell/scripted/ScriptedLink.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Dropdown.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/Text.h"
#include "serverlink/GameServerScript.h"
#include "session/PersistedKeys.h"
#include "startscene/CountryScript.h"
#include "startscene/PrefecturesScript.h"
#include "tests/startscene/StartSceneRig.h"

namespace poromina::testing {
namespace {

using engine::SystemLanguage;
using linkwell::scripted::ScriptedLink;

// Each step is exactly three widgets in the order text, input, button. visible_step walks these
// tables with a fixed width of three, so a step that gains a widget needs the loops changed too.
const char* const kStep1[] = {"text1", "inputfield1", "button1"};
const char* const kStep2[] = {"text2", "dropdown2", "button2"};
const char* const kStep3[] = {"text3", "dropdown3", "button3"};

// Which of the three steps is on screen: 1 to 3, 0 for none, -1 for a mix.
int visible_step(const StartSceneRig& rig) {
  const char* const* steps[] = {kStep1, kStep2, kStep3};
  int visible = 0;
  for (int s = 0; s < 3; ++s) {
    int shown = 0;
    for (int w = 0; w < 3; ++w) shown += rig.shown(steps[s][w]) ? 1 : 0;
    // A step counts only when all three of its widgets are shown and no earlier step was complete.
    // Two of three shown gives -1, and so does a second complete step, because visible is then no
    // longer 0 and the else branch takes it.
    if (shown == 3 && visible == 0) {
      visible = s + 1;
    } else if (shown != 0) {
      return -1;
    }
  }
  return visible;
}

// The ASSERTs end only this helper, not the calling test, which goes on with its next line after a
// failure here.
void press(StartSceneRig& rig, const char* button) {
  engine::GameObject* o = rig.engine.find(button);
  ASSERT_NE(o, nullptr) << button;
  ASSERT_TRUE(o->get_component<engine::Button>()->click()) << button;
}

void type(StartSceneRig& rig, const std::string& text) {
  rig.scene().inputfield1->set_text(text);
}

// Index 0 is the prompt, not an answer. For countries the index is also the code that gets stored
// and sent, so choosing 6 stores 6.
void choose(engine::Dropdown* dropdown, int index) { dropdown->set_value(index); }

// ----------------------------------------------------------------- returning

struct StartCase {
  const char* name;
  StoredPlayer player;
  bool first_run;
  int country_after;  // session and Prefs
};

// An empty name or a prefecture of 0 is enough to start the questions again, even when the other
// answer is stored. A country of 0 is no reason to ask: it is replaced by 1, in the session and in
// the preferences alike.
TEST(SceneStart, AsksOrConnectsByWhatIsStored) {
  const StartCase cases[] = {
      {"returning", {"Taro", 14, 1}, false, 1},
      {"returning_abroad", {"Jean", 48, 6}, false, 6},
      {"country_zero_becomes_japan", {"Taro", 14, 0}, false, 1},
      {"name_but_no_prefecture", {"Taro", 0, 1}, true, 1},
      {"prefecture_but_no_name", {"", 14, 1}, true, 1},
  };
  for (const StartCase& c : cases) {
    RigOptions options;
    options.player = c.player;
    StartSceneRig rig(options);
    rig.step();
    EXPECT_EQ(visible_step(rig), c.first_run ? 1 : 0) << c.name;
    EXPECT_EQ(rig.shown("loading"), !c.first_run) << c.name;
    EXPECT_EQ(rig.shown("caution"), c.first_run) << c.name;
    EXPECT_EQ(rig.session().country, c.country_after) << c.name;
    // The default of -1 tells a missing key from a stored 0.
    EXPECT_EQ(rig.prefs.get_int(keys::kCountry, -1), c.country_after) << c.name;
    EXPECT_EQ(rig.session().sstatus, SCENE_STATUS::START_SCENE) << c.name;
  }
}

// No player is stored here, so the start scene waits at the first question. Neither the pause nor
// the resume may move it on or start the link.
TEST(SceneStart, PauseAndResumeChangeNothing) {
  StartSceneRig rig({});
  rig.step();
  rig.engine.pause(true);
  rig.step();
  rig.engine.pause(false);
  rig.step();
  EXPECT_EQ(visible_step(rig), 1);
  EXPECT_EQ(rig.network_starts(), 0u);
}

// ----------------------------------------------------------------- the look

// Each first-run question, then the loading screen, on every window shape.
TEST(FirstRunLayout, EveryStepFitsEveryWindowShape) {
  for (const SystemLanguage language : {SystemLanguage::Japanese, SystemLanguage::English}) {
    for (const engine::ScreenSize screen : layout_screens()) {
      SCOPED_TRACE(screen_name(screen) + (language == SystemLanguage::Japanese ? " ja" : " en"));
      RigOptions options;
      options.language = language;
      options.screen = screen;
      StartSceneRig rig(options);
      rig.backend.set_record_frames(true);
      rig.step(2);
      ASSERT_EQ(visible_step(rig), 1);
      EXPECT_EQ(layout_faults(rig.engine, rig.backend, {}), "") << "the nickname";
      type(rig, "ゴブリンハンター");
      press(rig, "button1");
      rig.step();
      EXPECT_EQ(layout_faults(rig.engine, rig.backend, {}), "") << "the country";
      // The open list is checked as a state of its own, then closed so that the later checks do
      // not meet it.
      rig.scene().dropdown2->set_open(true);
      rig.step();
      EXPECT_EQ(layout_faults(rig.engine, rig.backend, {}), "") << "the country list open";
      rig.scene().dropdown2->set_open(false);
      choose(rig.scene().dropdown2, 1);
      press(rig, "button2");
      rig.step();
      EXPECT_EQ(layout_faults(rig.engine, rig.backend, {}), "") << "the prefecture";
      choose(rig.scene().dropdown3, 47);
      press(rig, "button3");
      rig.step();
      EXPECT_EQ(layout_faults(rig.engine, rig.backend, {}), "") << "loading";
    }
  }
}

// ----------------------------------------------------------------- the flow

struct FlowCase {
  const char* name;
  SystemLanguage language;
  std::string nickname;
  int country;
  int prefecture;  // chosen at step 3; 0 when the country is not Japan
  // Abroad this is 48 although step 3 never appears; in Japan it equals the chosen prefecture.
  int stored_prefecture;
  // Two 16-bit numbers, low byte first: in 65002f00 the first is 0x0065 and the second 0x002f,
  // which is prefecture 47. Abroad the second is 0x0030, which is 48.
  const char* prefecture_sent;  // little-endian hex of the prefecture-set message
  const char* country_sent;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FlowCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FlowCase& c, std::ostream* out) { *out << c.name; }

class FirstRun : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FirstRun, StoresEachAnswerThenConnectsAndReachesTheGameScene) {
  const FlowCase& c = GetParam();
  StatusServer server;
  server.serve(200, "0\n127.0.0.1\n7000\n");
  RigOptions options;
  options.language = c.language;
  options.status_url = server.url();
  // Declared before the rig, like the server, so that both outlive it: the options hand the engine
  // a plain pointer to the keeper.
  FakeKeeper keeper;
  options.keeper = &keeper;
  StartSceneRig rig(options);
  // The rig's constructor resets the shared link, so auto-accept is switched on only after the rig
  // exists.
  ScriptedLink::instance().set_auto_accept(true);
  rig.step();
  ASSERT_EQ(visible_step(rig), 1);
  EXPECT_EQ(keeper.save_points, 1) << "the new identity is kept at once";

  type(rig, c.nickname);
  press(rig, "button1");
  EXPECT_EQ(rig.prefs.get_string(keys::kName, "<none>"), c.nickname);
  EXPECT_EQ(rig.session().pname, c.nickname);
  // No frame runs between the press and these checks, so the click itself has to store the name,
  // pass it to the link and bring up step 2.
  const auto calls = ScriptedLink::instance().calls();
  EXPECT_EQ(calls.back().name, "network_setname");
  EXPECT_EQ(calls.back().args, (std::vector<std::string>{"0", c.nickname}));
  EXPECT_EQ(visible_step(rig), 2);
  EXPECT_EQ(rig.scene().dropdown2->options(), c.language == SystemLanguage::Japanese
                                                  ? CountryScript::get_country_list_jp()
                                                  : CountryScript::get_country_list_en());

  choose(rig.scene().dropdown2, c.country);
  press(rig, "button2");
  EXPECT_EQ(rig.prefs.get_int(keys::kCountry, -1), c.country);
  EXPECT_EQ(rig.session().country, c.country);
  if (c.prefecture != 0) {
    EXPECT_EQ(visible_step(rig), 3);
    EXPECT_TRUE(rig.shown("caution"));
    EXPECT_EQ(rig.scene().dropdown3->options(), PrefecturesScript::get_prefecture_list());
    // Choosing Japan must leave the prefecture unset until step 3 is answered. For any other
    // country in the cases, the press of button2 already stores 48 and goes on to connect.
    EXPECT_EQ(rig.prefs.get_int(keys::kPrefecture, -1), -1);
    choose(rig.scene().dropdown3, c.prefecture);
    press(rig, "button3");
  }
  EXPECT_EQ(rig.prefs.get_int(keys::kPrefecture, -1), c.stored_prefecture);
  EXPECT_EQ(rig.session().prefecture, c.stored_prefecture);
  EXPECT_EQ(keeper.save_points, 2) << "and the answers, before connecting";
  EXPECT_EQ(visible_step(rig), 0);
  EXPECT_TRUE(rig.shown("loading"));
  EXPECT_FALSE(rig.shown("caution"));
  // One sound for each button pressed: three with the prefecture step, two without it.
  EXPECT_EQ(rig.decision_sounds(), c.prefecture != 0 ? 3u : 2u);

  // The status fetch runs over a real socket, so the number of frames it takes is not fixed. The
  // wait ends at the scene change, when only the two settings messages have been sent, prefecture
  // first.
  ASSERT_TRUE(rig.run_until([&] { return rig.engine.scene_name() == "gamescene"; }));
  const auto sent = ScriptedLink::instance().sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(engine::Trace::hex(sent[0]), c.prefecture_sent);
  EXPECT_EQ(engine::Trace::hex(sent[1]), c.country_sent);
}

// The case names become part of the test names, so they must be unique and use only ASCII letters,
// digits and underscores. The single space in the last case is a valid nickname: only an empty one
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Players, FirstRun,
    ::testing::Values(FlowCase{"japan_tokyo", SystemLanguage::Japanese, "たろう", 1, 14, 14, "65000e00", "66000100"},
                      FlowCase{"japan_kagoshima_in_english", SystemLanguage::English, "Taro", 1, 47, 47, "65002f00",
                               "66000100"},
                      FlowCase{"france", SystemLanguage::English, "Jean", 6, 0, 48, "65003000", "66000600"},
                      FlowCase{"turkey_one_space_name", SystemLanguage::Japanese, " ", 20, 0, 48, "65003000",
                               "66001400"}),
    [](const ::testing::TestParamInfo<FlowCase>& param_info) { return std::string(param_info.param.name); });

// Pressing a step's button without an answer plays the sound and changes nothing.
TEST(FirstRunRefusals, EmptyNicknameAndPromptOptionsAreRefused) {
  // Each round builds a new rig and gives valid answers up to the step under test, so a refusal is
  // checked with the earlier answers already stored.
  for (int step = 1; step <= 3; ++step) {
    StartSceneRig rig({});
    rig.step();
    if (step > 1) {
      type(rig, "Taro");
      press(rig, "button1");
    }
    if (step > 2) {
      choose(rig.scene().dropdown2, 1);
      press(rig, "button2");
    }
    // Taken after the walk to this step, so the comparisons below measure the refused press alone.
    const std::size_t sounds = rig.decision_sounds();
    const auto stored = rig.prefs.list();
    const char* const buttons[] = {"button1", "button2", "button3"};
    if (step == 1) type(rig, "");
    if (step == 2) choose(rig.scene().dropdown2, 0);
    if (step == 3) choose(rig.scene().dropdown3, 0);
    press(rig, buttons[step - 1]);
    rig.step();
    EXPECT_EQ(rig.decision_sounds(), sounds + 1) << step;
    EXPECT_EQ(visible_step(rig), step);
    EXPECT_EQ(rig.prefs.list().size(), stored.size()) << step;
    // This holds for step 3 too: Japan was chosen before it, which stores no prefecture, and the
    // refused prompt must not store one either.
    EXPECT_EQ(rig.prefs.get_int(keys::kPrefecture, -1), -1) << step;
    EXPECT_FALSE(rig.shown("loading")) << step;
  }
}

// ----------------------------------------------------------------- languages

TEST(FirstRunTexts, EnglishOnlyWhenTheSystemIsNotJapanese) {
  struct Expect {
    const char* path;
    const char* english;  // nullptr: the scene's text stays in both languages
  };
  const Expect texts[] = {
      {"text1", "Please set your nickname"},
      {"button1/Text", "OK"},
      {"caution", "Once decided, it cannot be changed later!!!"},
      {"text2", "Please set your country"},
      {"button2/Text", "OK"},
      {"button3/Text", "OK"},
      {"text3", nullptr},
  };
  for (SystemLanguage language : {SystemLanguage::Japanese, SystemLanguage::English}) {
    const bool english = language == SystemLanguage::English;
    RigOptions options;
    options.language = language;
    StartSceneRig rig(options);
    rig.step();
    type(rig, "Taro");
    press(rig, "button1");
    // Japan is chosen so that the run goes on to step 3 and its dropdown has options to check at
    // the end.
    choose(rig.scene().dropdown2, 1);
    press(rig, "button2");
    for (const Expect& t : texts) {
      // Hidden steps too: find_child sees inactive objects.
      engine::GameObject* o = rig.engine.find("Canvas")->find_child(t.path);
      ASSERT_NE(o, nullptr) << t.path;
      const std::string value = o->get_component<engine::Text>()->text();
      EXPECT_FALSE(value.empty()) << t.path;
      if (english && t.english != nullptr) {
        EXPECT_EQ(value, t.english) << t.path;
      } else {
        // Reached for each text in Japanese, and in English for text3. The trace records full
        // paths, so "Canvas/" is put in front; without it the lookup would match nothing and the
        // check would pass emptily.
        EXPECT_FALSE(rig.text_set_by_code(std::string("Canvas/") + t.path)) << t.path << " in " << (english ? "English" : "Japanese");
      }
    }
    EXPECT_EQ(rig.scene().dropdown2->options()[1], english ? "Japan" : "日本");
    // The prefecture names stay Japanese in both languages, unlike the country names. Index 1 is
    // the first real option, after the prompt.
    EXPECT_EQ(rig.scene().dropdown3->options()[1], "沖縄県");
  }
}

TEST(FirstRunWidgets, NicknameInputKeepsNamesShort) {
  StartSceneRig rig({});
  rig.step();
  type(rig, "ゴブリンたいじのたつじん");
  // Twelve characters are typed and the first eight kept. At three bytes each in UTF-8 they take
  // 24 bytes, and eight characters of four bytes would just reach 32.
  EXPECT_EQ(rig.scene().inputfield1->text(), "ゴブリンたいじの");
  EXPECT_LE(rig.scene().inputfield1->text().size(), 32u) << "the server's nickname limit in bytes";
}

// A name the server refuses would be stored for good; the field lets only
// what it accepts through, so what is stored is what the server keeps.
TEST(FirstRunWidgets, NicknameInputLetsThroughOnlyWhatTheServerTakes) {
  // Control characters are dropped before the length limit applies: in the last case the three
  // tabs would otherwise use up three of the eight places. A byte that is not valid UTF-8 becomes
  // U+FFFD, the bytes EF BF BD. In the literals a hex escape runs on over every hex digit after
  // it, so the text that follows must not begin with 0-9 or a-f.
  const struct {
    const char* name;
    std::string typed;
    std::string kept;
  } cases[] = {
      {"tab", "Ta\tro", "Taro"},
      {"line_feed_and_return", "\nTa\r\nro\n", "Taro"},
      {"delete_and_escape", "Ta\x7F\x1Bro", "Taro"},
      {"only_controls_is_empty", "\t\t", ""},
      {"ill_formed_bytes", "Ta\xFFro", "Ta\xEF\xBF\xBDro"},
      {"spaces_and_japanese_stay", " たろう ", " たろう "},
      {"limit_after_filtering", "\t\t\tゴブリンたいじのたつじん", "ゴブリンたいじの"},
  };
  for (const auto& c : cases) {
    StartSceneRig rig({});
    rig.step();
    type(rig, c.typed);
    EXPECT_EQ(rig.scene().inputfield1->text(), c.kept) << c.name;
    press(rig, "button1");
    EXPECT_EQ(rig.prefs.get_string(keys::kName, ""), c.kept) << c.name;
    // When nothing but control characters was typed, the field is empty, so the press is refused
    // and step 1 stays. The name key is then missing, and the read above falls back to the same
    // empty string.
    EXPECT_EQ(visible_step(rig), c.kept.empty() ? 1 : 2) << c.name;
  }
}

}  // namespace
}  // namespace poromina::testing
