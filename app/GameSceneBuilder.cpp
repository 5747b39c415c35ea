// The game scene: the camera, the map, the top panels (population, score,
// rank, login count, god gauge), both rows of menu buttons, the chat log,
// the god button and backdrop, the sound objects, the templates, and the
// controller on "GameSceneObject". The texts here are the Japanese ones; the
// controller replaces them on phones set to another language.

#include "app/GameScenePanels.h"
#include "app/GameSceneValues.h"
#include "app/GoblinTemplate.h"
#include "app/SceneParts.h"
#include "app/SocialTemplates.h"
#include "app/Scenes.h"
#include "app/TemplateHolder.h"
#include "app/TutorialTemplates.h"
#include "gamescene/GameSceneScript.h"
#include "platform/anticheat/SpeedHackDetector.h"
#include "platform/engine/SpriteRenderer.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollView.h"
#include "platform/engine/ui/Text.h"
#include "platform/settings/Settings.h"
#include "social/ChatScript.h"

namespace poromina::app {
namespace {

namespace values = game_scene_values;

constexpr engine::Vec2 kMenuButtonSize{120.0f, 110.0f};
constexpr float kMenuRowY = -580.0f;
constexpr int kBackgroundOrder = -100;
constexpr int kGodBackOrder = -50;  // over the map, under every goblin

using Handler = void (GameSceneScript::*)();

void bind(engine::Button& button, GameSceneScript& script, Handler handler) {
  button.add_listener([&script, handler] { (script.*handler)(); });
}

engine::Text& text_child(engine::GameObject& parent, std::string name, engine::Vec2 at, std::string text,
                         int font_size = 28) {
  return make_text(parent, std::move(name), at, {200.0f, 40.0f}, std::move(text), font_size);
}

void build_population_panel(engine::GameObject& canvas, GameSceneScript& s) {
  s.population_panel = &make_image(canvas, "PanelPopulation", {0.0f, 560.0f}, {700.0f, 150.0f}, "panel_population");
  engine::GameObject& panel = s.population_panel->game_object();

  engine::Text& population = make_text(panel, "TextPopulation", {0.0f, 35.0f}, {420.0f, 60.0f}, "", 44);
  s.text_population = &population;
  engine::GameObject& p = population.game_object();
  text_child(p, "TextRemain", {-260.0f, 0.0f}, "残り");
  s.text_oku = &text_child(p, "TextOku", {-70.0f, 0.0f}, "億");
  s.text_man = &text_child(p, "TextMan", {80.0f, 0.0f}, "万");
  text_child(p, "TextHiki", {250.0f, 0.0f}, "匹");
  s.text_oku->game_object().set_active(false);
  s.text_man->game_object().set_active(false);

  engine::GameObject& point = make_image(panel, "ImageTotalPoint", {-170.0f, -40.0f}, {320.0f, 56.0f}, "frame")
                                  .game_object();
  text_child(point, "TextTheme", {-100.0f, 0.0f}, "討伐数", 22);
  s.text_total_point = &text_child(point, "TextValue", {40.0f, 0.0f}, "--");
  text_child(point, "TextPoint", {130.0f, 0.0f}, "匹");

  engine::GameObject& rank = make_image(panel, "ImageTotalRanking", {170.0f, -40.0f}, {320.0f, 56.0f}, "frame")
                                 .game_object();
  text_child(rank, "TextTheme", {-100.0f, 0.0f}, "順位", 22);
  s.text_total_rank = &text_child(rank, "TextValue", {40.0f, 0.0f}, "--");
  text_child(rank, "TextRank", {130.0f, 0.0f}, "位");
}

void build_login_and_gauge(engine::GameObject& canvas, GameSceneScript& s) {
  s.login_number = &make_text(canvas, "LoginNumber", {128.0f, 650.0f}, {300.0f, 40.0f}, "オンライン", 24);
  s.text_login_number = &text_child(s.login_number->game_object(), "TextLoginNumber", {150.0f, 0.0f}, "", 24);

  s.gauge_panel = &make_image(canvas, "GodMeterBackground", {-200.0f, 460.0f}, {300.0f, 50.0f}, "gauge_back");
  engine::GameObject& gauge = s.gauge_panel->game_object();
  text_child(gauge, "TextGodGauge", {0.0f, 40.0f}, "神ゲージ", 22);
  // The meters scale from their left end's centre; a scale of 1 is the full gauge.
  s.god_meter_blue = &make_image(gauge, "GodMeterBlue", {0.0f, 0.0f}, {280.0f, 30.0f}, "meter_blue");
  s.god_meter_red = &make_image(gauge, "GodMeterRed", {0.0f, 0.0f}, {280.0f, 30.0f}, "meter_red");
}

engine::GameObject& share_icon(engine::Button& button) {
  return make_image(button.game_object(), "ImageShare", {0.0f, 10.0f}, {64.0f, 64.0f}, "share").game_object();
}

engine::Text& chat_label(engine::Button& button) {
  return text_child(button.game_object(), "TextOnOff", {0.0f, -35.0f}, "OFF", 22);
}

// A menu button's picture above its label; the label moves under it, smaller.
void with_icon(engine::Button& button, const char* sprite, float icon_y = 16.0f, float label_y = -34.0f) {
  engine::GameObject& b = button.game_object();
  if (sprite != nullptr) make_image(b, "Icon", {0.0f, icon_y}, {56.0f, 56.0f}, sprite);
  if (engine::GameObject* label = b.find_child("Text")) {
    label->set_local_position({0.0f, label_y, 0.0f});
    label->get_component<engine::RectTransform>()->set_size({kMenuButtonSize.x, 34.0f});
    label->get_component<engine::Text>()->set_font_size(20);
  }
}

void build_button_rows(engine::GameObject& canvas, GameSceneScript& s) {
  const auto button = [&canvas](const char* name, float x, const char* label) -> engine::Button& {
    return make_button(canvas, name, {x, kMenuRowY}, kMenuButtonSize, label);
  };
  s.button_crown_jp = &button("ButtonCrown", -280.0f, "ランキング");
  s.button_country_jp = &button("ButtonCountry", -140.0f, "国別");
  s.button_prefecture_jp = &button("ButtonPrefecture", 0.0f, "都道府県");
  s.button_chat_jp = &button("ButtonChat", 140.0f, "チャット");
  s.button_share_jp = &button("ButtonShare", 280.0f, "シェア");
  s.chat_icon_text = &chat_label(*s.button_chat_jp);
  s.gameobject_share_icon = &share_icon(*s.button_share_jp);

  s.button_crown_en = &button("ButtonCrownEn", -210.0f, "Ranking");
  s.button_country_en = &button("ButtonCountryEn", -70.0f, "Country");
  s.button_chat_en = &button("ButtonChatEn", 70.0f, "Chat");
  s.button_share_en = &button("ButtonShareEn", 210.0f, "Share");
  s.chat_icon_text_en = &chat_label(*s.button_chat_en);
  s.gameobject_share_icon_en = &share_icon(*s.button_share_en);
  for (engine::Button* b : {s.button_crown_jp, s.button_crown_en}) with_icon(*b, "icon_ranking");
  for (engine::Button* b : {s.button_country_jp, s.button_country_en}) with_icon(*b, "icon_country");
  with_icon(*s.button_prefecture_jp, "icon_prefecture");
  for (engine::Button* b : {s.button_chat_jp, s.button_chat_en}) with_icon(*b, "icon_chat", 26.0f, -8.0f);
  for (engine::Button* b : {s.button_share_jp, s.button_share_en}) with_icon(*b, nullptr);
  // The Japanese row is the scene's; the start step swaps rows outside Japan.
  for (engine::Button* b : {s.button_crown_en, s.button_country_en, s.button_chat_en, s.button_share_en}) {
    b->game_object().set_active(false);
  }
}

void build_chat(engine::GameObject& canvas, GameSceneScript& s, int max_bytes) {
  ChatScript& chat = build_chat_panel(canvas, max_bytes);
  engine::GameObject& panel = chat.game_object();
  s.panel_chat = panel.get_component<engine::Image>();
  s.scroll_rect = panel.find_child("ScrollChat")->get_component<engine::ScrollView>();
  // The chat button shows and hides the very field the send button reads.
  s.chat_text = chat.chat_text;
  s.text_chat = chat.chat_text->placeholder();
  s.chat_timer = &text_child(panel, "TextChatTimer", {290.0f, -80.0f}, "");
  s.chat_timer->game_object().set_active(false);
}

void bind_menu_buttons(GameSceneScript& s) {
  for (engine::Button* b : {s.button_crown_jp, s.button_crown_en}) bind(*b, s, &GameSceneScript::on_ranking);
  for (engine::Button* b : {s.button_country_jp, s.button_country_en}) bind(*b, s, &GameSceneScript::on_country);
  bind(*s.button_prefecture_jp, s, &GameSceneScript::on_prefecture);
  for (engine::Button* b : {s.button_chat_jp, s.button_chat_en}) bind(*b, s, &GameSceneScript::on_chat);
  for (engine::Button* b : {s.button_share_jp, s.button_share_en}) bind(*b, s, &GameSceneScript::on_share);
}

void build_links_out(engine::GameObject& canvas, GameSceneScript& s) {
  s.housead_button = &make_button(canvas, "ButtonHouseAd", {260.0f, 400.0f}, {160.0f, 100.0f}, "");
  bind(*s.housead_button, s, &GameSceneScript::on_housead);
  bind(make_button(canvas, "ButtonDeveloper", {260.0f, 290.0f}, {160.0f, 80.0f}, "他のアプリ"), s,
       &GameSceneScript::on_developer);
}

void build_god_button(engine::GameObject& canvas, GameSceneScript& s) {
  const float per_unit = values::kCanvasUnitsPerWorldUnit;
  s.god_position = values::kGodPosition;
  s.god_off_position = values::kGodOffPosition;
  s.button_god = &make_button(canvas, "button_god", {values::kGodOffPosition * per_unit, values::kGodButtonY * per_unit},
                              {120.0f, 120.0f}, "神");
  bind(*s.button_god, s, &GameSceneScript::on_god_button);
  // Round and purple with a bolt, its label light on it.
  s.button_god->game_object().get_component<engine::Image>()->set_sprite("god_button");
  if (engine::GameObject* label = s.button_god->game_object().find_child("Text")) {
    label->get_component<engine::Text>()->set_color({1.0f, 0.95f, 0.6f, 1.0f});
  }
}

void build_templates(GameSceneScript& s, TemplateHolder& holder) {
  const TutorialPanels tutorial = make_tutorial_templates(holder);
  s.panel_tutorial1 = tutorial.panel_tutorial1;
  s.panel_tutorial9 = tutorial.panel_tutorial9;
  s.panel_information = &holder.keep(information_panel());
  const SocialTemplates social = keep_social_templates(holder);
  s.panel_ranking = social.panel_ranking;
  s.panel_prefecture = social.panel_prefecture;
  s.panel_country = social.panel_country;
  s.chat_c = social.chat_c;
  s.panel_god = &holder.keep(god_offer_panel());
  s.goblin = &holder.keep(make_goblin_template(
      tutorial.panel_tutorial2, GoblinValues{values::kGoblinSpeed, values::kProbabilityWait, values::kGoblinFallSeconds}));
  s.thunder = &holder.keep(thunder_template());
}

void build_world(engine::Engine& engine, GameSceneScript& s) {
  engine.create_object("Background").add_component<engine::SpriteRenderer>("map").set_sorting_order(kBackgroundOrder);
  engine::GameObject& back = engine.create_object("GodBack");
  auto& backdrop = back.add_component<engine::SpriteRenderer>("god_back");
  backdrop.set_sorting_order(kGodBackOrder);
  backdrop.set_color({1.0f, 1.0f, 1.0f, 0.0f});
  s.god_back = &back;
  s.map_x_min = values::kMapXMin;
  s.map_x_max = values::kMapXMax;
  s.map_y_min = values::kMapYMin;
  s.map_y_max = values::kMapYMax;
}

void build_sounds(engine::Engine& engine) {
  make_sound_object(engine, "DecisionSound1Object", "decision1");
  make_sound_object(engine, "DecisionSound2Object", "decision2");
  make_sound_object(engine, "MenuOutSoundObject", "menu_out");
  make_sound_object(engine, "SmashSoundObject", "smash");
  make_sound_object(engine, "GodSoundObject", "god");
}

void build_controller_values(GameSceneScript& s) {
  s.FRAME_RATE = values::kFrameRate;
  s.goblin_num = values::kGoblinNum;
  s.chat_time = values::kChatTime;
  s.chat_current_time = values::kChatCurrentTime;
  s.sprite_share_ios = "share_ios";
  s.sprite_share_android = "share_android";
  s.bgm1 = engine::AudioClip{"bgm1", 90.0f};
  s.bgm2 = engine::AudioClip{"bgm2", 60.0f};
}

}  // namespace

void build_game_scene(engine::Engine& engine) {
  make_main_camera(engine);
  engine::GameObject& canvas = make_canvas(engine);
  const float world_per_canvas_unit = 1.0f / values::kCanvasUnitsPerWorldUnit;
  canvas.set_local_scale({world_per_canvas_unit, world_per_canvas_unit, 1.0f});
  build_sounds(engine);

  engine::GameObject& controller = engine.create_object("GameSceneObject");
  auto& holder = controller.add_component<TemplateHolder>();
  auto& music = controller.add_component<engine::AudioSource>();
  music.set_loop(true);
  controller.add_component<anticheat::SpeedHackDetector>();
  auto& script = controller.add_component<GameSceneScript>();
  build_controller_values(script);
  music.set_clip(script.bgm1);

  build_world(engine, script);
  build_population_panel(canvas, script);
  build_login_and_gauge(canvas, script);
  build_button_rows(canvas, script);
  const platform::Settings* settings = engine.services().settings;
  build_chat(canvas, script, settings != nullptr ? static_cast<int>(settings->chat_max_bytes) : 400);
  bind_menu_buttons(script);
  build_god_button(canvas, script);
  build_links_out(canvas, script);
  build_templates(script, holder);
}

}  // namespace poromina::app
