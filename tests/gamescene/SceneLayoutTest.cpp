// The game scene as a player sees it, checked on every window shape: the
// screen at rest with the chat OFF and ON, god mode, the god button, every
// tutorial panel with its arrow on what it explains, the ranking panels
// filled, the video offer and the video over everything.

#include <gtest/gtest.h>

#include <string>

#include "platform/ads/SimulatedVideoPanel.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/LayoutCheckTouch.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/UiShape.h"
#include "social/CountryRankingScript.h"
#include "social/PrefectureRankingScript.h"
#include "social/RankingScript.h"
#include "tests/gamescene/GameSceneRig.h"
#include "tests/support/LayoutCheckRun.h"
#include "tutorial/TutorialScript.h"

namespace poromina {
namespace {

using testing::GameSceneRig;
using testing::layout_faults;
using testing::layout_screens;
using testing::screen_name;

// One player to check the layout for; make() derives the prefecture from the country, 13 for
// country 1 and 48 otherwise.
struct Look {
  engine::SystemLanguage language;
  std::int16_t country;
  const char* name;
};
// The Japanese look must stay first: the unit label test takes it as kLooks[0].
constexpr Look kLooks[] = {{engine::SystemLanguage::Japanese, 1, "ja"}, {engine::SystemLanguage::English, 12, "en"}};

// The box goblins are spawned in, on the screen.
engine::ScreenRect spawn_area(GameSceneRig& rig) {
  const GameSceneScript& s = rig.scene();
  // The lower edge is raised by 0.5 because goblins are placed from map_y_min + 0.5 upward. The
  // width and height come out positive as long as world and screen axes run the same way.
  const engine::Vec2 low = rig.screen_point({s.map_x_min, s.map_y_min + 0.5f});
  const engine::Vec2 high = rig.screen_point({s.map_x_max, s.map_y_max});
  return {low.x, low.y, high.x - low.x, high.y - low.y};
}

// The list's row `index` lies wholly inside the list's view.
bool row_in_view(const engine::GameObject& content, std::size_t index) {
  // The content's parent is taken as the visible window of the list. Only the vertical extent is
  // compared, and a row that just touches an edge counts as inside. `index` is zero-based and must
  // name an existing child.
  const engine::ScreenRect view = engine::screen_rect_of(*content.parent()->get_component<engine::RectTransform>());
  const engine::ScreenRect row = engine::screen_rect_of(*content.child(index).get_component<engine::RectTransform>());
  return row.y >= view.y && row.y + row.height <= view.y + view.height;
}

// make() builds a fresh scene for a screen and a look, open() puts a panel on it, and faults()
// steps a frame and describes what is wrong with it. An empty string means no faults, so the tests
// compare with "" and a failure prints the findings.
class SceneLayout : public ::testing::Test {
 protected:
  // `tutorials_done` sets tutorial8 and tutorial9 alone; tutorial1 keeps its default of 1. Pass 0
  // to let the tour and panel 9 open.
  std::unique_ptr<GameSceneRig> make(engine::ScreenSize screen, const Look& look, int tutorials_done = 1) {
    auto rig = std::make_unique<GameSceneRig>(testing::SceneOptions{
        .language = look.language, .screen = screen, .tutorial8 = tutorials_done, .tutorial9 = tutorials_done,
        .country = look.country,
        .prefecture = static_cast<std::int16_t>(look.country == 1 ? 13 : 48)});
    // faults() reads the backend's last frame, so recording starts before the frames to be checked
    // are stepped.
    rig->backend().set_record_frames(true);
    rig->scene().population_client = 123456789;
    rig->step(2);
    return rig;
  }

  // A copy of `panel` under "Canvas", as the scene's openers make it.
  static void open(GameSceneRig& rig, const engine::Template* panel) {
    // ASSERT_NE returns from the function it stands in, which therefore has to return void.
    ASSERT_NE(panel, nullptr);
    engine::GameObject& copy = rig.engine().instantiate(*panel);
    // The copy takes the template's own name so that paths such as "Canvas/PanelTutorial1" find
    // it.
    copy.set_name(panel->name);
    copy.set_parent(rig.engine().find("Canvas"), false);
    rig.step();
  }

  // The faults of the frame after `frames` more steps, with what was looked at.
  std::string faults(GameSceneRig& rig, engine::LayoutRules rules, const std::string& panel = "") {
    // Exactly one frame is stepped, so changes made just before the call are in the frame that is
    // checked.
    rig.step();
    // `rules` is a copy, so the area and panel added here do not reach the caller's object or a
    // later check.
    rules.spawn_area = spawn_area(rig);
    // An empty path means the bare scene. Otherwise the panel has to be on top and is also listed
    // as modal.
    if (!panel.empty()) {
      rules.topmost_panel = panel;
      rules.modal_panels.push_back(panel);
    }
    std::string out = layout_faults(rig.engine(), rig.backend(), rules);
    // The predicate answers whether a touch at a point would get past the UI, by negating the
    // engine's own test. This compares the drawn frame with how the engine treats touches, and
    // each finding is appended on a line of its own.
    for (const std::string& f : engine::check_touches_stop_at_ui(
             rig.backend().last_frame(), rig.engine().text_metrics(), rig.backend().screen_size(),
             [&rig](engine::Vec2 p) { return !rig.engine().is_screen_point_over_ui(p); })) {
      out += f + "\n";
    }
    return out;
  }
};

// The states build on one another in a single rig: the chat stays open when the god button slides
// in and when god mode begins. Reordering the steps changes what is on the screen in each check.
TEST_F(SceneLayout, TheScreenAtRestWithTheChatOffAndOnAndInGodMode) {
  for (const engine::ScreenSize screen : layout_screens()) {
    for (const Look& look : kLooks) {
      SCOPED_TRACE(screen_name(screen) + " " + look.name);
      auto rig = make(screen, look);
      EXPECT_EQ(faults(*rig, {}), "") << "chat OFF";

      rig->scene().on_chat();
      // Messages 0, 3 and 6 are long enough to wrap and the other five are short, so the log mixes
      // row heights.
      for (int i = 0; i < 8; ++i) {
        rig->scene().receive_chat("ゴブリンハンター" + std::to_string(i), 123456 + i,
                                  i % 3 == 0 ? "ゴブリンを退治しよう！みんなで協力して世界を救おう。長い一行は折り返して、その項目の中に収まります。"
                                             : "ゴブリンを退治しよう！",
                                  "2026/12/25 21:00");
      }
      rig->scene().chat_text->set_text("とても長いメッセージを入力しています。箱の外にははみ出しません。");
      // 70 frames at 1/60 s are about 1.17 s, enough to include a step of the countdown that runs
      // in seconds.
      rig->step(70);  // a countdown step scrolls the log to its newest lines
      EXPECT_EQ(faults(*rig, {}), "") << "chat ON";

      rig->session().is_god_button = true;
      rig->step(80);  // slid in and resting
      EXPECT_EQ(faults(*rig, {}), "") << "the god button out";

      // The gauge is put just past its maximum first, so that the call below finds it full.
      rig->session().gauge = rig->session().max_gauge + 1;
      rig->scene().god_gauge_add();
      rig->step(80);  // the fade, then god mode
      // Stops here if the mode did not begin, since the check below would otherwise pass on the
      // ordinary screen.
      ASSERT_TRUE(rig->scene().is_god_mode);
      EXPECT_EQ(faults(*rig, {}), "") << "god mode";
    }
  }
}

// 億 and 万 sit in the gaps between the digit groups, for every digit count.
TEST_F(SceneLayout, JapaneseUnitLabelsSitBetweenTheDigitGroups) {
  // The values lie on both sides of each change in group count: 9999 is one group and 10000 two,
  // 99999999 is two and 100000000 three.
  const std::uint64_t values[] = {0, 7, 9999, 10000, 99999, 1234567, 99999999, 100000000, 999999999, 1000000000};
  for (const engine::ScreenSize screen : layout_screens()) {
    auto rig = make(screen, kLooks[0]);
    for (const std::uint64_t value : values) {
      SCOPED_TRACE(screen_name(screen) + " " + std::to_string(value));
      // Client and server get the same number, because a gap is smoothed away frame by frame and
      // the value drawn could then differ from the one named in the trace.
      rig->scene().population_client = value;
      rig->scene().population_server = value;
      EXPECT_EQ(faults(*rig, {}), "");
      std::vector<engine::ScreenRect> parts;
      std::vector<std::pair<std::string, engine::ScreenRect>> labels;
      // Must follow faults(), which stepped the frame that shows this value. Groups and labels are
      // collected in draw order, and the comparison below relies on that order running from left
      // to right.
      for (const engine::DrawItem& item : rig->backend().last_frame().items) {
        const engine::ScreenRect r = engine::shown_rect(item, rig->engine().text_metrics());
        // Each digit group is a separate item under the same path, so 1234567 gives two entries,
        // 123 and 4567.
        if (item.path == "Canvas/PanelPopulation/TextPopulation") parts.push_back(r);
        if (item.path.ends_with("/TextOku") || item.path.ends_with("/TextMan")) labels.emplace_back(item.content, r);
      }
      const std::size_t digits = std::to_string(value).size();
      ASSERT_EQ(parts.size(), digits <= 4 ? 1U : digits <= 8 ? 2U : 3U);
      // One label stands between each pair of neighbouring groups. The two size checks are fatal
      // because the loop reads parts[i + 1].
      ASSERT_EQ(labels.size(), parts.size() - 1);
      for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i].first);
        EXPECT_GE(labels[i].second.x, parts[i].x + parts[i].width) << "right of the group before";
        EXPECT_LE(labels[i].second.x + labels[i].second.width, parts[i + 1].x) << "left of the group after";
      }
    }
  }
}

// The tour's panels by name, each with what its arrow points at.
struct TourStop {
  const char* panel;
  const char* target;  // "" for a panel without an arrow
};

// Walks the tour as a player does: each panel's button opens the next, so the lists must be in the
// order of the tour. The tour for other countries ends at the country button, without the
// prefecture and god meter stops.
TEST_F(SceneLayout, EveryTutorialPanelPointsAtWhatItExplains) {
  const std::vector<TourStop> japan{{"PanelTutorial2", ""},
                                    {"PanelTutorial3", "Canvas/PanelPopulation/ImageTotalPoint"},
                                    {"PanelTutorial4", "Canvas/PanelPopulation/ImageTotalRanking"},
                                    {"PanelTutorial5", "Canvas/PanelPopulation/TextPopulation"},
                                    {"PanelTutorial6", "Canvas/ButtonCrown"},
                                    {"PanelTutorial6-2", "Canvas/ButtonCountry"},
                                    {"PanelTutorial7", "Canvas/ButtonPrefecture"},
                                    {"PanelTutorial8", "Canvas/GodMeterBackground"}};
  const std::vector<TourStop> elsewhere{{"PanelTutorial2", ""},
                                        {"PanelTutorial3", "Canvas/PanelPopulation/ImageTotalPoint"},
                                        {"PanelTutorial4", "Canvas/PanelPopulation/ImageTotalRanking"},
                                        {"PanelTutorial5", "Canvas/PanelPopulation/TextPopulation"},
                                        {"PanelTutorial6_EN", "Canvas/ButtonCrownEn"},
                                        {"PanelTutorial6-2_EN", "Canvas/ButtonCountryEn"}};
  for (const engine::ScreenSize screen : layout_screens()) {
    for (const Look& look : kLooks) {
      SCOPED_TRACE(screen_name(screen) + " " + look.name);
      // The 0 leaves tutorial8 and tutorial9 undone; with tutorial9 done, the full gauge at the
      // end would lead to god mode instead of panel 9.
      auto rig = make(screen, look, 0);
      // Panel 1 on its own, then the tour from panel 2 as a kill opens it.
      open(*rig, rig->scene().panel_tutorial1);
      EXPECT_EQ(faults(*rig, {}, "Canvas/PanelTutorial1"), "");
      rig->engine().destroy(*rig->engine().find("Canvas/PanelTutorial1"));
      // Panel 2's template is reached through a goblin's script, so a goblin is made just to read
      // the pointer. The pointer is to the template, not to a part of the goblin, and is still
      // used after the goblins are removed.
      auto* goblin = rig->scene().goblin;
      ASSERT_NE(goblin, nullptr);
      rig->engine().instantiate(*goblin).set_name("Goblin");
      rig->step();
      const engine::Template* second = rig->engine().find("Goblin")->get_component<GoblinBehaviourScript>()->panel_tutorial2;
      rig->remove_goblins();
      open(*rig, second);
      for (const TourStop& stop : look.country == 1 ? japan : elsewhere) {
        SCOPED_TRACE(stop.panel);
        const std::string path = std::string("Canvas/") + stop.panel;
        // Panel 2 was opened above; each later panel must have been opened by the click on the one
        // before.
        ASSERT_NE(rig->engine().find(path), nullptr);
        engine::LayoutRules rules;
        // A panel without a target gets no arrow rule.
        if (*stop.target != '\0') rules.arrows.push_back({path + "/Arrow", stop.target});
        EXPECT_EQ(faults(*rig, rules, path), "");
        // Moves the clock alone, without stepping a frame.
        rig->clock().advance(1.0);  // past panel 2's guard
        ASSERT_TRUE(rig->engine().find(path + "/Button")->get_component<engine::Button>()->click());
        rig->step();
      }
      rig->session().gauge = rig->session().max_gauge + 1;
      // Cleared by hand so that opening panel 9 does not depend on how the tour's last button left
      // the flag.
      rig->scene().is_panel = false;
      rig->scene().god_gauge_add();
      // Looked up with no step between: the panel is opened within god_gauge_add() itself.
      ASSERT_NE(rig->engine().find("Canvas/PanelTutorial9"), nullptr);
      engine::LayoutRules rules;
      rules.arrows.push_back({"Canvas/PanelTutorial9/Arrow", "Canvas/GodMeterBackground"});
      EXPECT_EQ(faults(*rig, rules, "Canvas/PanelTutorial9"), "");
    }
  }
}

// Rows are added by calling the panels' own methods, so no server reply is needed. Each panel is
// closed and a frame stepped before the next opens, which keeps one modal panel on the screen at a
// time.
TEST_F(SceneLayout, RankingPanelsFilledShowTheirRowsAndButtonsInside) {
  for (const engine::ScreenSize screen : layout_screens()) {
    for (const Look& look : kLooks) {
      SCOPED_TRACE(screen_name(screen) + " " + look.name);
      auto rig = make(screen, look);
      GameSceneScript& s = rig->scene();

      s.on_ranking();
      auto* ranking = rig->engine().find("Canvas/PanelRanking")->get_component<RankingScript>();
      for (std::uint32_t k = 1; k <= 10; ++k) ranking->add_node(k, 30, "ゴブリンスレイヤー" + std::to_string(k), 99999999 - k);
      // Ranks 19 to 41 with the player's own at 30 put the own row at index 30 - 19 = 11, the one
      // checked after the drift.
      for (std::uint32_t k = 19; k <= 41; ++k) ranking->add_node_peripheral(k, 30, "プレイヤー" + std::to_string(k), 5000 - k);
      ranking->move();
      rig->step(240);  // the drift ends
      EXPECT_EQ(faults(*rig, {}, "Canvas/PanelRanking"), "");
      EXPECT_TRUE(row_in_view(*ranking->scroll_content_peripheral, 11)) << "the drift brought the own row (rank 30) into view";
      ranking->on_exit();
      rig->step();

      // A player near the top: the list starts at rank 1 and the drift stops with rank 5 in view.
      s.on_ranking();
      // Fetched again because on_exit() closed the earlier panel; the old pointer must not be used
      // for the new one.
      ranking = rig->engine().find("Canvas/PanelRanking")->get_component<RankingScript>();
      // Starting from rank 1, the own rank 5 is at index 4.
      for (std::uint32_t k = 1; k <= 16; ++k) ranking->add_node_peripheral(k, 5, "プレイヤー" + std::to_string(k), 5000 - k);
      ranking->move();
      rig->step(240);
      EXPECT_TRUE(row_in_view(*ranking->scroll_content_peripheral, 4));
      ranking->on_exit();
      rig->step();

      s.on_prefecture();
      auto* prefecture = rig->engine().find("Canvas/PanelPrefecture")->get_component<PrefectureRankingScript>();
      prefecture->my_prefecture_point(5, rig->session().prefecture, 123456789);
      // All 47 rows carry nine-digit points, which tests the width of the columns. The English
      // look's prefecture, 48, has no row among them.
      for (std::int16_t k = 1; k <= 47; ++k) prefecture->add_node(k, k, 999999999u - static_cast<std::uint32_t>(k));
      EXPECT_EQ(faults(*rig, {}, "Canvas/PanelPrefecture"), "");
      prefecture->on_exit();
      rig->step();

      s.on_country();
      auto* country = rig->engine().find("Canvas/PanelCountry")->get_component<CountryRankingScript>();
      country->my_country_point(2, rig->session().country, 123456789);
      // Both looks' countries, 1 and 12, are among the 20 rows. This panel is left open because
      // the rig ends with the iteration.
      for (std::int16_t k = 1; k <= 20; ++k) country->add_node(k, k, 999999999u - static_cast<std::uint32_t>(k));
      EXPECT_EQ(faults(*rig, {}, "Canvas/PanelCountry"), "");
    }
  }
}

TEST_F(SceneLayout, TheVideoOfferAndTheVideoOverEverything) {
  for (const engine::ScreenSize screen : layout_screens()) {
    for (const Look& look : kLooks) {
      SCOPED_TRACE(screen_name(screen) + " " + look.name);
      auto rig = make(screen, look);
      open(*rig, rig->scene().panel_god);
      EXPECT_EQ(faults(*rig, {}, "Canvas/PanelGod"), "");
      // The offer is removed and a frame stepped first, so that the video is checked without
      // another panel beneath it.
      rig->engine().destroy(*rig->engine().find("Canvas/PanelGod"));
      rig->step();

      platform::SimulatedVideoPanel::open(rig->engine(), nullptr, 30.0f);
      // The same rules as for the scene's own panels apply: the video has to be topmost, and
      // touches have to stop at it.
      EXPECT_EQ(faults(*rig, {}, platform::SimulatedVideoPanel::kRootName), "");
    }
  }
}

}  // namespace
}  // namespace poromina
