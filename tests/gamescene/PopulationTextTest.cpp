// How the population, the score, the rank and the login count read.

#include <gtest/gtest.h>

#include "gamescene/PopulationText.h"
#include "tests/gamescene/GameSceneRig.h"

namespace poromina::testing {
namespace {

// Checks the two number formatters on tables of values, then the texts the scene builds from such
// numbers. The formatter tests need no scene: they pass a string to fill and read it back together
// with any label flags. The scene tests set the client fields, step one frame and read the
// widgets, except the login count, which its receiver writes at once.
TEST(JapanesePopulation, GroupsOfFourUpToTenDigits) {
  struct Case {
    std::uint64_t value;
    const char* text;
    bool oku;
    bool man;
  } cases[] = {
      {0, "0", false, false},
      {1234, "1234", false, false},
      {12345, "1  2345", false, true},
      {10000000, "1000  0000", false, true},
      {123456789, "1  2345  6789", true, true},
      {1234567890, "12  3456  7890", true, true},
  };
  for (const Case& c : cases) {
    // A marker text, so that replacing the output can be told from leaving it alone.
    std::string out = "before";
    // Digits are grouped by four from the right, with two spaces where a unit label goes. From
    // five digits the man label shows and from nine the oku label too, so 123456789 becomes 1,
    // 2345 and 6789 with both.
    const JapaneseLabels labels = format_japanese(c.value, out);
    EXPECT_FALSE(labels.keep) << c.value;
    EXPECT_EQ(out, c.text) << c.value;
    EXPECT_EQ(labels.show_oku, c.oku) << c.value;
    EXPECT_EQ(labels.show_man, c.man) << c.value;
  }
  std::string out = "before";
  // Eleven digits are past the limit: keep is true and the caller's string must stay untouched.
  EXPECT_TRUE(format_japanese(12345678901ull, out).keep);
  EXPECT_EQ(out, "before");
}

TEST(GroupedPopulation, TheLocaleGroupingWithCommasByThreeAsTheDefault) {
  const DigitGrouping commas;
  const DigitGrouping dots{".", "\3"};
  // Sizes are read from the right and the last one repeats: 1234567 splits off 567 first, then
  // pairs, giving 12,34,567.
  const DigitGrouping indian{",", "\3\2"};
  // This separator takes several bytes in UTF-8, so it has to be handled as a string and not as
  // one char.
  const DigitGrouping narrow_space{"\u202f", "\3"};
  struct Case {
    const DigitGrouping* grouping;
    std::uint64_t value;
    const char* text;
  } cases[] = {
      {&commas, 0, "0"},
      {&commas, 999, "999"},
      {&commas, 1000, "1,000"},
      {&commas, 1000000, "1,000,000"},
      {&commas, 18446744073709551615ull, "18,446,744,073,709,551,615"},
      {&dots, 1234567, "1.234.567"},
      {&indian, 1234567, "12,34,567"},
      {&narrow_space, 12345, "12\u202f345"},
  };
  // The largest 64-bit value is in the table to check that all 20 digits and their six separators
  // fit.
  for (const Case& c : cases) {
    std::string out;
    format_grouped(c.value, *c.grouping, out);
    EXPECT_EQ(out, c.text) << c.value;
  }
}

TEST(PopulationTexts, TheSceneShowsTheJapaneseGroupsAndLabels) {
  GameSceneRig rig({.language = engine::SystemLanguage::Japanese});
  GameSceneScript& s = rig.scene();
  // A hidden label is not found by its path, so a null result counts as not shown.
  const auto shown = [&](const char* path) { return rig.engine().find(path) != nullptr; };
  struct Case {
    std::uint64_t value;
    const char* text;
    bool oku;
    bool man;
  } cases[] = {
      {123456789, "1  2345  6789", true, true},
      {12345, "1  2345", false, true},
      {12345678901ull, "1  2345", false, true},  // eleven digits leave everything as it was
      {42, "42", false, false},
  };
  // The cases share one scene and their order matters: the eleven-digit value must leave the text
  // and labels of the 12345 case before it.
  for (const Case& c : cases) {
    s.population_client = c.value;
    // Equal to the client value, so smoothing has no gap to close during the step.
    s.population_server = c.value;
    rig.step();
    EXPECT_EQ(s.text_population->text(), c.text) << c.value;
    EXPECT_EQ(shown("Canvas/PanelPopulation/TextPopulation/TextOku"), c.oku) << c.value;
    EXPECT_EQ(shown("Canvas/PanelPopulation/TextPopulation/TextMan"), c.man) << c.value;
  }
}

TEST(PopulationTexts, EnglishReplacesTheLabelsAndHidesTheJapaneseUnits) {
  GameSceneRig rig;
  EXPECT_EQ(rig.text_at("Canvas/PanelPopulation/ImageTotalPoint/TextTheme"), "Defeated");
  EXPECT_EQ(rig.engine().find("Canvas/PanelPopulation/ImageTotalPoint/TextTheme")->get_component<engine::Text>()->font_size(),
            24);
  EXPECT_EQ(rig.text_at("Canvas/PanelPopulation/ImageTotalRanking/TextTheme"), "Rank");
  EXPECT_EQ(rig.text_at("Canvas/PanelPopulation/TextPopulation/TextRemain"), "Remain");
  EXPECT_EQ(rig.text_at("Canvas/GodMeterBackground/TextGodGauge"), "God Gauge");
  for (const char* path : {"Canvas/PanelPopulation/TextPopulation/TextOku", "Canvas/PanelPopulation/TextPopulation/TextMan",
                           "Canvas/PanelPopulation/TextPopulation/TextHiki"}) {
    EXPECT_EQ(rig.engine().find(path), nullptr) << path;
  }
  // The Japanese scene is checked as well, to show that the English texts replace labels only for
  // that language.
  GameSceneRig japanese({.language = engine::SystemLanguage::Japanese});
  EXPECT_EQ(japanese.text_at("Canvas/PanelPopulation/TextPopulation/TextRemain"), "残り");
}

// Points and rank turn to dashes independently of each other. The largest 32-bit score must print
// unsigned and without separators.
TEST(PopulationTexts, ScoreAndRankOfZeroShowDashes) {
  GameSceneRig rig;
  GameSceneScript& s = rig.scene();
  struct Case {
    std::uint32_t point;
    std::uint32_t rank;
    const char* point_text;
    const char* rank_text;
  } cases[] = {{0, 0, "--", "--"}, {12, 0, "12", "--"}, {0, 3, "--", "3"}, {4294967295u, 1, "4294967295", "1"}};
  for (const Case& c : cases) {
    s.total_point_client = c.point;
    s.total_rank_client = c.rank;
    // Without a matching server rank, the step would move the shown rank before it is read.
    s.total_rank_server = c.rank;
    rig.step();
    EXPECT_EQ(s.text_total_point->text(), c.point_text);
    EXPECT_EQ(s.text_total_rank->text(), c.rank_text);
  }
}

TEST(PopulationTexts, TheLoginCountHasTwoDigitsAtLeastAndThePersonSuffixInEveryLanguage) {
  for (auto language : {engine::SystemLanguage::English, engine::SystemLanguage::Japanese}) {
    GameSceneRig rig({.language = language});
    // Short counts are padded with a zero, as 7 to 07, while 123 keeps its three digits.
    for (auto [number, text] : {std::pair<std::uint32_t, const char*>{7, "07 人"}, {0, "00 人"}, {123, "123 人"}}) {
      rig.scene().receive_login_number(number);
      EXPECT_EQ(rig.scene().text_login_number->text(), text);
    }
  }
}

}  // namespace
}  // namespace poromina::testing
