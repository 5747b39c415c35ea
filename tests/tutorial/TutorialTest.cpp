// The tutorial panels on the game scene as the app builds it: the guards, the
// hand-over from panel to panel, the flags, the branch by country and the
// English texts by panel name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tutorial/TutorialRig.h"
#include "tutorial/TutorialTexts.h"

namespace poromina::testing {
namespace {

using engine::SystemLanguage;

constexpr engine::Vec2 kGoblinSpot{0.0f, 0.0f};

// The names stand in the order in which the presses must open them. The tour test compares the
// whole list, so a panel added, renamed or moved has to be changed here too.
const std::vector<std::string> kTourInJapan{"PanelTutorial2", "PanelTutorial3", "PanelTutorial4",
                                            "PanelTutorial5", "PanelTutorial6", "PanelTutorial6-2",
                                            "PanelTutorial7", "PanelTutorial8"};
// The two tours part after PanelTutorial5: this one goes on to panels with names of their own and
// ends there, without 7 and 8.
const std::vector<std::string> kTourElsewhere{"PanelTutorial2", "PanelTutorial3",    "PanelTutorial4",
                                              "PanelTutorial5", "PanelTutorial6_EN", "PanelTutorial6-2_EN"};

// Opens the panel of each guarded entry as the game scene does.
enum class Entry { Welcome, Tour, God };

// The caller picks flags under which the panel is due, such as tutorial1 at 0 for Welcome. Tour
// calls die() on the goblin directly, which skips the touch and the 150 frames of the fall.
void open_entry(TutorialRig& rig, Entry entry) {
  switch (entry) {
    case Entry::Welcome:
      rig.start_game_scene();
      return;
    case Entry::Tour:
      rig.goblin_at(kGoblinSpot).die();
      rig.step();
      return;
    case Entry::God:
      rig.scene().god_start();
      rig.step();
      return;
  }
}

// Each case runs on a fresh rig: three presses too early, which must change nothing, then one past
// the guard, which must sound once and either open the next panel or leave none.
TEST(Tutorial, GuardedPanelsIgnorePressesInTheirFirstSecond) {
  struct Case {
    Entry entry;
    TutorialPlayer player;
    const char* panel;
    const char* sound;
    const char* next_panel;  // "" when the entry ends
  } cases[] = {
      {Entry::Welcome, {.tutorial1 = 0}, "PanelTutorial1", "MenuOutSoundObject", ""},
      {Entry::Tour, {}, "PanelTutorial2", "DecisionSound2Object", "PanelTutorial3"},
      {Entry::God, {.tutorial8 = 1}, "PanelTutorial9", "MenuOutSoundObject", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    TutorialRig rig(c.player);
    // The rig's constructor has already started the game scene, so the welcome panel is open by
    // now.
    if (c.entry != Entry::Welcome) open_entry(rig, c.entry);
    ASSERT_EQ(rig.open_panel(), c.panel);
    EXPECT_TRUE(rig.scene().is_panel);

    // Each wait and each press also steps one frame of 1/60 s, so the third click comes 0.9 +
    // 5/60, about 0.98 s after the loop begins. Longer waits here would cross the guard's second.
    for (double after : {0.1, 0.5, 0.3}) {  // 0.9 s after the panel came
      rig.wait(after);
      // press() returns true once the button took the click, even when the panel then ignores it,
      // so the unchanged panel needs its own check.
      ASSERT_TRUE(rig.press());
      EXPECT_EQ(rig.open_panel(), c.panel);
    }
    EXPECT_EQ(rig.sounds_of(c.sound), 0) << "an early press is not even heard";
    EXPECT_TRUE(rig.scene().is_panel);
    EXPECT_FALSE(rig.scene().is_transition);
    EXPECT_EQ(rig.plain.get_int(keys::kTutorial1, -1), c.player.tutorial1);
    EXPECT_EQ(rig.plain.get_int(keys::kTutorial9, -1), c.player.tutorial9);

    // About 1.0 s have passed by now; 0.15 s and one more frame put the next click near 1.17 s.
    rig.wait(0.15);
    ASSERT_TRUE(rig.press());
    EXPECT_EQ(rig.sounds_of(c.sound), 1);
    if (*c.next_panel != '\0') {
      EXPECT_EQ(rig.open_panel(), c.next_panel);
      EXPECT_TRUE(rig.scene().is_panel) << "held across the hand-over";
    } else {
      EXPECT_TRUE(rig.panels().empty());
      EXPECT_FALSE(rig.scene().is_panel);
    }
  }
}

// The entries differ in when the scene sees the change: accepting the welcome leaves the scene's
// own copy alone, while closing PanelTutorial9 updates the stored flag and the copy together.
TEST(Tutorial, EntriesStoreTheirFlags) {
  {
    SCOPED_TRACE("welcome");
    TutorialRig rig({.tutorial1 = 0});
    rig.wait(1.0);
    ASSERT_TRUE(rig.press());
    EXPECT_EQ(rig.plain.get_int(keys::kTutorial1, 0), 1);
    EXPECT_EQ(rig.scene().tutorial1, 0) << "the scene's copy waits for its next start";
    rig.start_game_scene();
    EXPECT_TRUE(rig.panels().empty()) << "shown until accepted once";
  }
  {
    SCOPED_TRACE("god mode");
    TutorialRig rig({.tutorial8 = 1});
    open_entry(rig, Entry::God);
    rig.wait(1.0);
    ASSERT_TRUE(rig.press());
    EXPECT_EQ(rig.plain.get_int(keys::kTutorial9, 0), 1);
    EXPECT_EQ(rig.scene().tutorial9, 1);
    EXPECT_TRUE(rig.scene().is_transition) << "closing panel 9 begins the fade into god mode";
  }
}

// Each press makes one sound, so page_turns and closes add up to the length of the tour: 7 + 1 for
// the eight panels in Japan, 6 + 0 for the six elsewhere, where even the last press makes the
// page-turn sound.
TEST(Tutorial, TourFollowsTheCountryAndEndsWithTheGaugeFilling) {
  struct Case {
    std::int16_t country;
    const std::vector<std::string>* tour;
    int page_turns;
    int closes;
  } cases[] = {{1, &kTourInJapan, 7, 1}, {12, &kTourElsewhere, 6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.country);
    TutorialRig rig({.country = c.country});
    rig.session().gauge = 0;
    rig.kill_goblin_at(kGoblinSpot);
    EXPECT_EQ(rig.session().gauge.get(), 0) << "the gauge waits for the tour";
    ASSERT_EQ(rig.open_panel(), "PanelTutorial2");
    rig.wait(1.0);

    std::vector<std::string> seen;
    // The bound of two presses beyond the expected length stops the loop if the tour never ends,
    // and still lets surplus panels show up in the comparison of seen.
    for (std::size_t i = 0; i < c.tour->size() + 2 && !rig.panels().empty(); ++i) {
      seen.push_back(rig.open_panel());
      EXPECT_TRUE(rig.scene().is_panel);
      ASSERT_TRUE(rig.press());  // panels after 2 take a press at once
    }
    EXPECT_EQ(seen, *c.tour);
    EXPECT_EQ(rig.sounds_of("DecisionSound2Object"), c.page_turns);
    EXPECT_EQ(rig.sounds_of("MenuOutSoundObject"), c.closes);
    EXPECT_EQ(rig.plain.get_int(keys::kTutorial8, 0), 1);
    EXPECT_EQ(rig.scene().tutorial8, 1);
    EXPECT_FALSE(rig.scene().is_panel);

    rig.kill_goblin_at({1.0f, 1.0f});
    EXPECT_EQ(rig.session().gauge.get(), 1);
    EXPECT_TRUE(rig.panels().empty()) << "the tour is not shown again";
  }
}

// Progress inside the tour does not outlast a reload: tutorial8 is still 0 on panel 4, so the next
// goblin's death opens panel 2 again.
TEST(Tutorial, TourStartsOverFromPanelTwoAfterARestart) {
  TutorialRig rig;
  open_entry(rig, Entry::Tour);
  rig.wait(1.0);
  ASSERT_TRUE(rig.press());
  ASSERT_TRUE(rig.press());
  ASSERT_EQ(rig.open_panel(), "PanelTutorial4");

  rig.start_game_scene();
  EXPECT_TRUE(rig.panels().empty());
  EXPECT_EQ(rig.plain.get_int(keys::kTutorial8, 0), 0);
  open_entry(rig, Entry::Tour);
  EXPECT_EQ(rig.open_panel(), "PanelTutorial2");
}

// Language and country act apart. A Japanese phone in country 12 must get the _EN panels and yet
// show texts that differ from the English table.
TEST(Tutorial, EnglishTextsFollowThePanelNameAndVariantsTheCountry) {
  struct Case {
    SystemLanguage language;
    std::int16_t country;
    const std::vector<std::string>* tour;
  } cases[] = {
      {SystemLanguage::English, 1, &kTourInJapan},
      {SystemLanguage::English, 12, &kTourElsewhere},
      {SystemLanguage::Japanese, 12, &kTourElsewhere},
  };
  for (const Case& c : cases) {
    const bool english = c.language == SystemLanguage::English;
    SCOPED_TRACE(std::string(english ? "English" : "Japanese") + " phone, country " + std::to_string(c.country));
    TutorialRig rig({.language = c.language, .country = c.country, .tutorial1 = 0});
    std::vector<std::string> panels{"PanelTutorial1"};
    panels.insert(panels.end(), c.tour->begin(), c.tour->end());
    panels.push_back("PanelTutorial9");
    for (const std::string& name : panels) {
      SCOPED_TRACE(name);
      if (name == "PanelTutorial2") open_entry(rig, Entry::Tour);
      if (name == "PanelTutorial9") open_entry(rig, Entry::God);
      ASSERT_EQ(rig.open_panel(), name);
      const auto table = tutorial_english(name);
      ASSERT_TRUE(table.has_value());
      const std::string text = rig.panel_text("Text");
      const std::string label = rig.panel_text("Button/Text");
      if (english) {
        EXPECT_EQ(text, table->text);
        // A table entry without a button text stands for the label OK.
        EXPECT_EQ(label, table->button.value_or("OK"));
      } else {
        EXPECT_NE(text, table->text);
        EXPECT_NE(label, "Next");
      }
      rig.wait(1.0);
      ASSERT_TRUE(rig.press());
    }
    EXPECT_TRUE(rig.panels().empty());
  }
}

// press() steps a frame after its click, so the button is clicked directly here. Comparing the
// whole panel list also catches a second copy of PanelTutorial4.
TEST(Tutorial, TwoPressesInOneFrameTurnOnePage) {
  TutorialRig rig;
  open_entry(rig, Entry::Tour);
  rig.wait(1.0);
  ASSERT_TRUE(rig.press());
  ASSERT_EQ(rig.open_panel(), "PanelTutorial3");
  engine::GameObject* button = rig.engine().find("Canvas/PanelTutorial3/Button");
  ASSERT_NE(button, nullptr);
  button->get_component<engine::Button>()->click();
  button->get_component<engine::Button>()->click();
  rig.step();
  EXPECT_EQ(rig.panels(), std::vector<std::string>{"PanelTutorial4"});
}

// The country decides between PanelTutorial6 and PanelTutorial6_EN, and that choice falls on the
// click in panel 5. Panels 4 and 5 are clicked before a frame has run for them, so a country read
// only in a panel's first frame would come too late.
TEST(Tutorial, PressesBeforeAPanelsFirstFrameKeepTheCountry) {
  TutorialRig rig;  // Japan
  open_entry(rig, Entry::Tour);
  rig.wait(1.0);
  ASSERT_TRUE(rig.press());
  // Each page turned at once, with no frame between for the new panel to start.
  for (const char* panel : {"PanelTutorial3", "PanelTutorial4", "PanelTutorial5"}) {
    engine::GameObject* button = rig.engine().find(std::string("Canvas/") + panel + "/Button");
    ASSERT_NE(button, nullptr) << panel;
    button->get_component<engine::Button>()->click();
  }
  rig.step();
  EXPECT_EQ(rig.panels(), std::vector<std::string>{"PanelTutorial6"});
}

// The lookup wants the exact name: PanelTutorial10 must not match through its beginning,
// PanelTutorial1, and a (Clone) suffix is not stripped.
TEST(Tutorial, AnUnknownPanelNameKeepsItsTexts) {
  EXPECT_FALSE(tutorial_english("PanelTutorial10").has_value());
  EXPECT_FALSE(tutorial_english("PanelTutorial2(Clone)").has_value());
}

}  // namespace
}  // namespace poromina::testing
