// The scene's start: its requests, the layout of tall screens, the button
// row by country, the first tutorial panel, chat off, the speed-hack watch;
// and the information panel.

#include <gtest/gtest.h>

#include "gamescene/InformationScript.h"
#include "platform/anticheat/SpeedHackDetector.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollView.h"
#include "tests/gamescene/GameSceneRig.h"

namespace poromina::testing {
namespace {

// Starts the game scene under different options and checks the state it comes up in, then the
// information panel. The options choose screen size, country and finished tutorials before the
// scene is built, so a test that varies them builds a new rig for each case. The rig has already
// run the start when a test gets it; what the start sends is therefore watched on a second load of
// the scene.
TEST(SceneStart, SpawnsTheScenesGoblinsAndBecomesTheReceiver) {
  GameSceneRig rig({.keep_spawned_goblins = true});
  EXPECT_EQ(rig.session().sstatus, SCENE_STATUS::GAME_SCENE);
  EXPECT_EQ(rig.engine().find_all_with_tag("Goblin").size(), static_cast<std::size_t>(rig.scene().goblin_num));
  // Rules out the count above matching merely because both sides are 0.
  EXPECT_GT(rig.scene().goblin_num, 0);
}

TEST(SceneStart, RequestsGoOutInTheirOrder) {
  // The rig clears what its start sent, so watch a second start.
  GameSceneRig rig;
  rig.link().reset();
  // Loading the scene again runs its start once more, this time with the link's record empty.
  rig.engine().load_scene("gamescene");
  rig.step(2);
  EXPECT_EQ(rig.sent_hex(), (std::vector<std::string>{"6400", "6700", "6d00", "6e00"}));
}

TEST(SceneStart, OnlyTheThreeTallScreensMoveTheRows) {
  struct Case {
    engine::ScreenSize screen;
    bool moved;
  } cases[] = {
      {{1125, 2436}, true}, {{828, 1792}, true}, {{1242, 2688}, true}, {{1080, 2340}, false}, {{2436, 1125}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height));
    GameSceneRig rig({.screen = c.screen});
    GameSceneScript& s = rig.scene();
    const auto at = [](engine::Component* w) { return w->game_object().local_position(); };
    if (c.moved) {
      EXPECT_EQ(at(s.population_panel), (engine::Vec3{0.0f, 670.0f, 0.0f}));
      // The gauge row goes up with the panel but stays clear under it (our panel is taller than 86 units);
      // the login count stays in that row, where the panel cannot cover it.
      const auto* gauge = s.gauge_panel->game_object().get_component<engine::RectTransform>();
      const auto* panel = s.population_panel->game_object().get_component<engine::RectTransform>();
      const auto* login = s.login_number->game_object().get_component<engine::RectTransform>();
      EXPECT_EQ(at(s.login_number).x, 128.0f);
      EXPECT_EQ(at(s.login_number).y, at(s.gauge_panel).y);
      EXPECT_LE(at(s.login_number).y + login->size().y / 2.0f, 670.0f - panel->size().y / 2.0f);
      EXPECT_EQ(at(s.gauge_panel).x, -360.0f);
      EXPECT_LE(at(s.gauge_panel).y, 584.0f);
      EXPECT_GT(at(s.gauge_panel).y, 560.0f);
      EXPECT_LE(at(s.gauge_panel).y + gauge->size().y / 2.0f, 670.0f - panel->size().y / 2.0f);
      EXPECT_EQ(at(s.button_crown_jp), (engine::Vec3{-280.0f, -700.0f, 0.0f}));
      EXPECT_EQ(at(s.button_share_jp), (engine::Vec3{280.0f, -700.0f, 0.0f}));
      EXPECT_EQ(at(s.button_crown_en), (engine::Vec3{-210.0f, -700.0f, 0.0f}));
      EXPECT_EQ(at(s.button_share_en), (engine::Vec3{210.0f, -700.0f, 0.0f}));
    } else {
      GameSceneRig normal;
      EXPECT_EQ(at(s.login_number), at(normal.scene().login_number));
      EXPECT_EQ(at(s.population_panel), at(normal.scene().population_panel));
      EXPECT_EQ(at(s.button_crown_jp), at(normal.scene().button_crown_jp));
    }
  }
}

// The chat's frame ends above the menu row rather than over the tops of its
// buttons, on the usual layout and on the tall one.
TEST(SceneStart, TheChatFrameEndsAboveTheMenuRow) {
  for (const engine::ScreenSize screen : {engine::ScreenSize{540, 1200}, engine::ScreenSize{1125, 2436}}) {
    SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
    GameSceneRig rig({.screen = screen});
    GameSceneScript& s = rig.scene();
    ASSERT_NE(s.panel_chat, nullptr);
    const auto edge = [](engine::Component* w, float side) {
      engine::GameObject& o = w->game_object();
      return o.local_position().y + side * o.get_component<engine::RectTransform>()->size().y / 2.0f;
    };
    for (engine::Button* b : {s.button_crown_jp, s.button_chat_jp, s.button_crown_en, s.button_chat_en}) {
      EXPECT_GE(edge(s.panel_chat, -1.0f), edge(b, 1.0f)) << b->game_object().name();
    }
  }
}

TEST(SceneStart, TheButtonRowFollowsTheCountry) {
  for (std::int16_t country : {1, 12}) {
    GameSceneRig rig({.country = country, .prefecture = country == 1 ? std::int16_t{13} : std::int16_t{48}});
    GameSceneScript& s = rig.scene();
    const bool japan = country == 1;
    for (engine::Button* b :
         {s.button_crown_jp, s.button_country_jp, s.button_prefecture_jp, s.button_chat_jp, s.button_share_jp}) {
      EXPECT_EQ(b->game_object().active_self(), japan) << b->game_object().name();
    }
    // This row is one shorter, as there is no prefecture button outside Japan.
    for (engine::Button* b : {s.button_crown_en, s.button_country_en, s.button_chat_en, s.button_share_en}) {
      EXPECT_EQ(b->game_object().active_self(), !japan) << b->game_object().name();
    }
    // Both icons carry the sprite, including the one whose button row is hidden for this country.
    for (engine::GameObject* icon : {s.gameobject_share_icon, s.gameobject_share_icon_en}) {
      EXPECT_EQ(icon->get_component<engine::Image>()->sprite(), s.sprite_share_android);
    }
  }
}

TEST(SceneStart, AFirstTimePlayerGetsTheFirstTutorialPanelAndNoKills) {
  GameSceneRig rig({.tutorial1 = 0, .tutorial8 = 0, .tutorial9 = 0});
  GameSceneScript& s = rig.scene();
  EXPECT_TRUE(s.is_panel);
  EXPECT_NE(rig.engine().find("Canvas/PanelTutorial1"), nullptr);
  GoblinBehaviourScript& g = rig.goblin_at({0.0f, 0.0f});
  rig.step();
  // The touch lands exactly on the goblin, so only the open panel can be what keeps it FREE.
  rig.touch_world({{0.0f, 0.0f}});
  EXPECT_EQ(g.status, GoblinBehaviourScript::STATUS_LIST::FREE);
}

TEST(SceneStart, ChatStartsOffAndTheMusicSilent) {
  GameSceneRig rig;  // two frames after the start: the music has only begun to fade in
  GameSceneScript& s = rig.scene();
  EXPECT_EQ(s.chat_icon_text->text(), "OFF");
  EXPECT_FLOAT_EQ(s.chat_icon_text->color().r, 1.0f);
  EXPECT_FLOAT_EQ(s.chat_icon_text->color().b, 0.0f);
  // The log's object stays in place while chat is off; its background is merely fully transparent.
  EXPECT_FLOAT_EQ(s.scroll_rect->game_object().get_component<engine::Image>()->color().a, 0.0f);
  EXPECT_FALSE(s.chat_text->game_object().active_self());
  EXPECT_FALSE(s.god_meter_red->game_object().active_self());
  EXPECT_TRUE(s.sound_source->is_playing());
  // The source is already playing, so silence is judged by volume alone, with room for the first
  // two frames of the fade.
  EXPECT_LT(s.sound_source->volume(), 0.1f);
}

TEST(SceneStart, ASpeedHackStopsTheLink) {
  GameSceneRig rig;
  auto* detector = rig.scene().game_object().get_component<anticheat::SpeedHackDetector>();
  ASSERT_NE(detector, nullptr);
  ASSERT_TRUE(detector->running());
  // Five seconds of normal time come first, to show that the detector stays quiet without a
  // mismatch.
  rig.step(300);
  EXPECT_EQ(rig.link().count_calls("network_stop"), 0u);
  // Game time now runs three times as fast as the independent clock.
  engine::VirtualClock& clock = rig.clock();
  // The first clock is the game's and the second the reference. Both lambdas hold the rig's clock
  // by reference, so the detector must not run after the rig is gone.
  detector->set_clocks([&clock] { return 3.0 * clock.now(); }, [&clock] { return clock.now(); });
  // Six seconds of reference time against eighteen of game time.
  rig.step(60 * 6);
  EXPECT_TRUE(detector->detected());
  EXPECT_GE(rig.link().count_calls("network_stop"), 1u);
}

TEST(InformationPanel, ShowsTheTextAndEitherOfTwoPanelsClearsTheFlag) {
  GameSceneRig rig;
  GameSceneScript& s = rig.scene();
  s.information("maintenance at 3:00");
  rig.step();
  ASSERT_TRUE(s.is_panel);
  // The pointer is kept because the second panel will have the same name, and a later lookup could
  // return either.
  engine::GameObject* first = rig.engine().find("Canvas/PanelInformation");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->find_child("Text")->get_component<engine::Text>()->text(), "maintenance at 3:00");
  s.information("second");
  rig.step();
  ASSERT_TRUE(first->get_component<InformationScript>() != nullptr);
  first->get_component<InformationScript>()->on_click();
  // The clicked panel is gone after this frame, so the lookup below can only find the second one.
  rig.step();
  // One flag, not a count: the second panel is still open.
  EXPECT_FALSE(s.is_panel);
  EXPECT_NE(rig.engine().find("Canvas/PanelInformation"), nullptr);
  // Opening two panels makes no sound; the one count comes from the single click.
  EXPECT_EQ(rig.sounds_of("DecisionSound1Object"), 1);
}

// A server's text over the first tutorial panel: only the top panel shows,
// and the tutorial panel comes back, holding the scene, when it closes.
TEST(InformationPanel, OverTheTutorialItHidesThePanelBeneathUntilItCloses) {
  GameSceneRig rig(SceneOptions{.tutorial1 = 0});
  GameSceneScript& s = rig.scene();
  rig.step();
  engine::GameObject* tutorial = rig.engine().find("Canvas/PanelTutorial1");
  ASSERT_NE(tutorial, nullptr);
  s.information("maintenance at 3:00");
  rig.step();
  engine::GameObject* info = rig.engine().find("Canvas/PanelInformation");
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->active_in_hierarchy());
  EXPECT_FALSE(tutorial->active_in_hierarchy()) << "no button of the lower panel peeks out";
  info->get_component<InformationScript>()->on_click();
  rig.step(2);
  EXPECT_EQ(rig.engine().find("Canvas/PanelInformation"), nullptr);
  EXPECT_TRUE(tutorial->active_in_hierarchy());
  EXPECT_TRUE(s.is_panel) << "the tutorial panel holds the scene again";
}

}  // namespace
}  // namespace poromina::testing
