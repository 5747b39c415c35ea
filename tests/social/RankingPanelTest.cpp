/*
 * Checks how the player, prefecture and country ranking panels turn server answers into rows. A
 * test opens a panel from its template, which makes the panel send its requests, then delivers a
 * hand-built answer and reads the rows back as "rank|name|points" strings. The order matters,
 * because an answer that arrives with no panel open is dropped. The player's own entry is
 * recognised by its red text. Most tests run with the rig's default language, and the last fixture
 * repeats the titles and the point suffix in English.
 */
#include <gtest/gtest.h>

#include "common/Constants.h"
#include "platform/engine/Body2D.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Text.h"
#include "social/CountryRankingScript.h"
#include "social/PrefectureRankingScript.h"
#include "social/RankingScript.h"
#include "tests/social/SocialRig.h"

namespace poromina {
namespace {

using testing::area_answer;
using testing::ranking_answer;
using Rows = std::vector<std::string>;

class RankingPanel : public testing::SocialRig {
 protected:
  // Returns the script of the opened copy, not of the template, so its scroll contents are the
  // ones the answers fill.
  RankingScript& open_ranking() { return *open(templates.panel_ranking).get_component<RankingScript>(); }
};

TEST_F(RankingPanel, TopListCrownsTheFirstThreeAndMarksTheOwnRow) {
  RankingScript& panel = open_ranking();
  deliver(ranking_answer(Constants::TOTAL, 4, {{"a", 50}, {"b", 40}, {"c", 30}, {"d", 20}, {"e", 10}}));

  const engine::GameObject& top = *panel.scroll_content_top;
  // A crowned row keeps the template's rank text: the crown stands for it.
  EXPECT_EQ(rows(top), (Rows{"|a|50 匹", "|b|40 匹", "|c|30 匹", "4.|d|20 匹", "5.|e|10 匹"}));
  // The answer gives the own rank as 4, so only index 3 is red. Every row has all three crown
  // objects, and the check is which of them is active: crown 1 on row 1, up to crown 3 on row 3,
  // and none on rows 4 and 5.
  for (std::size_t row = 0; row < 5; ++row) {
    for (int crown = 1; crown <= 3; ++crown) {
      const bool shown = top.child(row).find_child("ImageCrown" + std::to_string(crown))->active_self();
      EXPECT_EQ(shown, static_cast<int>(row) + 1 == crown) << "row " << row + 1 << " crown " << crown;
    }
    for (const char* text : {"TextRank", "TextName", "TextPoint"}) {
      EXPECT_EQ(red(top.child(row), text), row == 3) << "row " << row + 1 << " " << text;
    }
  }
}

// The rank that the answer gives the player, and the rank text expected on the first row, dot
// included.
struct PeripheralCase {
  std::uint32_t myrank;
  const char* first_rank;
};

class PeripheralStart : public RankingPanel, public ::testing::WithParamInterface<PeripheralCase> {};

// The first rank is the own rank less 11, but at least 1: 30 gives 19, 13 gives 2 and 12 gives 1.
// Rank 11 would give 0, and rank 1 would wrap round in unsigned arithmetic, so both must be held
// at 1.
TEST_P(PeripheralStart, BeginsElevenPlacesAboveThePlayerOrAtTheTop) {
  RankingScript& panel = open_ranking();
  deliver(ranking_answer(Constants::PERIPHERAL, GetParam().myrank, {{"x", 9}, {"y", 8}}));
  const Rows got = rows(*panel.scroll_content_peripheral);
  ASSERT_EQ(got.size(), 2U);
  EXPECT_EQ(got[0], std::string(GetParam().first_rank) + "|x|9 匹");
}

INSTANTIATE_TEST_SUITE_P(Ranks, PeripheralStart,
                         ::testing::Values(PeripheralCase{1, "1."}, PeripheralCase{11, "1."},
                                           PeripheralCase{12, "1."}, PeripheralCase{13, "2."},
                                           PeripheralCase{30, "19."}));

TEST_F(RankingPanel, OwnRankIsRedInBothListsAndThePeripheralListHasNoCrowns) {
  RankingScript& panel = open_ranking();
  deliver(ranking_answer(Constants::TOTAL, 2, {{"a", 5}, {"me", 4}}));
  deliver(ranking_answer(Constants::PERIPHERAL, 2, {{"a", 5}, {"me", 4}, {"z", 1}}));

  EXPECT_TRUE(red(panel.scroll_content_top->child(1), "TextName"));
  const engine::GameObject& peripheral = *panel.scroll_content_peripheral;
  // With own rank 2 the list starts at 1, which puts the player at index 1. The first three places
  // show their numbers here, unlike in the top list.
  EXPECT_EQ(rows(peripheral), (Rows{"1.|a|5 匹", "2.|me|4 匹", "3.|z|1 匹"}));
  EXPECT_FALSE(red(peripheral.child(0), "TextName"));
  EXPECT_TRUE(red(peripheral.child(1), "TextRank"));
  // Null, not merely inactive: a peripheral row has no crown object at all.
  EXPECT_EQ(peripheral.child(0).find_child("ImageCrown1"), nullptr);
}

// A second answer of the same type goes below the first instead of replacing it, and a daily
// answer reaches neither list.
TEST_F(RankingPanel, AnswersAppendAndOtherTypesAddNothing) {
  RankingScript& panel = open_ranking();
  deliver(ranking_answer(Constants::TOTAL, 0, {{"a", 2}}));
  deliver(ranking_answer(Constants::TOTAL, 0, {{"b", 1}}));
  deliver(ranking_answer(Constants::DAILY, 0, {{"c", 1}}));
  EXPECT_EQ(rows(*panel.scroll_content_top), (Rows{"|a|2 匹", "|b|1 匹"}));
  EXPECT_EQ(panel.scroll_content_peripheral->child_count(), 0U);
}

TEST_F(RankingPanel, MoveDriftsThePeripheralListUpUntilItsLimit) {
  RankingScript& panel = open_ranking();
  const float start = panel.scroll_content_peripheral->local_position().y;
  deliver(ranking_answer(Constants::PERIPHERAL, 30, {{"x", 1}}));
  auto* body = panel.scroll_content_peripheral->get_component<engine::Body2D>();
  EXPECT_GT(body->velocity().y, 0.0f);
  step(60);
  const float after_a_second = panel.scroll_content_peripheral->local_position().y;
  EXPECT_GT(after_a_second, start);
  // A minute at 60 steps a second, ample for the drift to reach its limit. After that another
  // second must leave the position exactly equal, so even a slow creep would fail.
  step(60 * 60);
  const float settled = panel.scroll_content_peripheral->local_position().y;
  step(60);
  EXPECT_EQ(panel.scroll_content_peripheral->local_position().y, settled);
}

// Opening the panel runs one step, and both requests go out in it. Each is code 105 followed by
// the ranking type, as little-endian 16-bit values: 1 for the total list, 2 for the peripheral
// one.
TEST_F(RankingPanel, StartSendsTotalThenPeripheral) {
  open_ranking();
  ASSERT_EQ(link().sent().size(), 2U);
  EXPECT_EQ(link().sent()[0], (test::Bytes{105, 0, 1, 0}));
  EXPECT_EQ(link().sent()[1], (test::Bytes{105, 0, 2, 0}));
  EXPECT_TRUE(game_scene->is_panel);
}

// The step after on_exit gives the removal a frame to take effect before the panel is looked up.
// The late answer must then pass without bringing the panel back.
TEST_F(RankingPanel, ExitClosesThePanelAndLaterAnswersAreDropped) {
  engine::GameObject& panel = open(templates.panel_ranking);
  panel.get_component<RankingScript>()->on_exit();
  step();
  EXPECT_EQ(sounds("MenuOutSoundObject"), 1U);
  EXPECT_FALSE(game_scene->is_panel);
  EXPECT_EQ(engine.find("PanelRanking"), nullptr);
  deliver(ranking_answer(Constants::TOTAL, 0, {{"late", 1}}));
  EXPECT_EQ(engine.find("PanelRanking"), nullptr);
}

TEST_F(RankingPanel, PrefectureLineAndRowsWithTheOwnPrefectureRed) {
  session->prefecture = 13;
  engine::GameObject& panel = open(templates.panel_prefecture);
  EXPECT_EQ(link().sent().back(), (test::Bytes{106, 0, 1, 0}));  // the session's ranking type
  // The own prefecture is 13, in second place with 700 points, so the row at index 1 is the one
  // expected in red. Row ranks follow the order of the answer, which carries none itself.
  deliver(area_answer(103, 2, 700, {{1, 900}, {13, 700}, {99, 5}}));

  EXPECT_EQ(text_of(panel, "TextPrefectureRank"), "2.");
  EXPECT_EQ(text_of(panel, "TextPointNum"), "700 匹");
  const auto& script = *panel.get_component<PrefectureRankingScript>();
  const Rows got = rows(*script.scroll_content);
  ASSERT_EQ(got.size(), 3U);
  EXPECT_EQ(got[2], "3.||5 匹");  // outside the table: no name, the row still there
  EXPECT_TRUE(red(script.scroll_content->child(1), "TextPoint"));
  EXPECT_FALSE(red(script.scroll_content->child(0), "TextPoint"));
  EXPECT_EQ(script.scroll_content->child(0).find_child("TextName")->get_component<engine::Text>()->font_size(), 25);
  // Compares the heading with the own row instead of spelling the name out, so the test does not
  // depend on what the table calls number 13.
  EXPECT_EQ(panel.find_child("TextPrefectureName")->get_component<engine::Text>()->text(),
            script.scroll_content->child(1).find_child("TextName")->get_component<engine::Text>()->text());
}

TEST_F(RankingPanel, CountryRowsUseTheCountryTableAndTheirFontSize) {
  session->country = 1;
  engine::GameObject& panel = open(templates.panel_country);
  EXPECT_EQ(link().sent().back(), (test::Bytes{107, 0, 1, 0}));
  // Number 0 has no name in the country table; its row stays, with an empty name.
  deliver(area_answer(104, 1, 50, {{1, 50}, {0, 3}}));
  const auto& script = *panel.get_component<CountryRankingScript>();
  EXPECT_TRUE(red(script.scroll_content->child(0), "TextRank"));
  EXPECT_EQ(text_of(script.scroll_content->child(1), "TextName"), "");
  EXPECT_EQ(script.scroll_content->child(0).find_child("TextName")->get_component<engine::Text>()->font_size(), 20);
  EXPECT_EQ(text_of(panel, "TextCountryName"), text_of(script.scroll_content->child(0), "TextName"));
}

class EnglishRankingPanel : public testing::SocialRig {
 protected:
  // The language is part of the engine configuration, so it is in force before the scene is built.
  EnglishRankingPanel() : SocialRig({.language = engine::SystemLanguage::English}) {}
};

TEST_F(EnglishRankingPanel, TitlesSuffixAndTheButtonMoveOutsideJapan) {
  session->country = 3;
  engine::GameObject& ranking = open(templates.panel_ranking);
  EXPECT_EQ(text_of(ranking, "Texttheme"), "Player Ranking");
  auto& script = *ranking.get_component<RankingScript>();
  EXPECT_EQ(script.button->game_object().local_position(), (engine::Vec3{-209.0f, -611.0f, 0.0f}));
  deliver(ranking_answer(Constants::TOTAL, 0, {{"a", 7}}));
  // In English only a space follows the points, where the Japanese rows add a counter word.
  EXPECT_EQ(rows(*script.scroll_content_top), (Rows{"|a|7 "}));

  // The ranking panel is still there. The rig's open copies the template directly and so passes by
  // the scene's own refusal to open a second panel.
  engine::GameObject& country = open(templates.panel_country);
  EXPECT_EQ(text_of(country, "Texttheme"), "Country Ranking");
  EXPECT_EQ(country.get_component<CountryRankingScript>()->button->game_object().local_position(),
            (engine::Vec3{-70.0f, -616.0f, 0.0f}));
  EXPECT_EQ(text_of(open(templates.panel_prefecture), "Texttheme"), "Prefecture Ranking");
}

}  // namespace
}  // namespace poromina
