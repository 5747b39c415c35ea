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
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollView.h"
#include "platform/engine/ui/Text.h"
#include "platform/settings/Settings.h"
#include "social/ChatScript.h"

namespace poromina::app {
namespace {

namespace values = game_scene_values;

// Wide enough for "ランキング" at the smallest readable size on the smallest window.
constexpr engine::Vec2 kMenuButtonSize{134.0f, 110.0f};
constexpr float kMenuRowY = -580.0f;
constexpr int kBackgroundOrder = -100;
constexpr int kGodBackOrder = -50;  // over the map, under every goblin
// Above the scene's canvas and its panels, under a video advert's.
constexpr int kNoticeCanvasOrder = 50;

using Handler = void (GameSceneScript::*)();

void bind(engine::Button& button, GameSceneScript& script, Handler handler) {
  button.add_listener([&script, handler] { (script.*handler)(); });
}

engine::Text& text_child_sized(engine::GameObject& parent, std::string name, engine::Vec2 at, engine::Vec2 size,
                               std::string text, int font_size) {
  return make_text(parent, std::move(name), at, size, std::move(text), font_size);
}

// Light on the navy panel, dark on the light frames.
constexpr engine::Color kOnNavy{1.0f, 0.97f, 0.85f, 1.0f};
// Canvas units of the gaps the Japanese population text leaves for 億 and 万.
constexpr float kUnitGap = 34.0f;
// The band under the top panel: the god gauge, the login count and the
// developer page on one row, the house advert and the resting god button on
// the next, all above the goblins' map (its top is canvas y 333).
constexpr float kGaugeRowY = 460.0f;
constexpr float kLinkRowY = 392.0f;

void build_population_panel(engine::GameObject& canvas, GameSceneScript& s) {
  s.population_panel = &make_image(canvas, "PanelPopulation", {0.0f, 560.0f}, {700.0f, 150.0f}, "panel_population");
  engine::GameObject& panel = s.population_panel->game_object();

  engine::Text& population = make_text(panel, "TextPopulation", {0.0f, 35.0f}, {420.0f, 60.0f}, "", 44);
  population.set_color(kOnNavy);
  population.set_gap_width(kUnitGap);
  s.text_population = &population;
  engine::GameObject& p = population.game_object();
  const auto on_navy = [&p](const char* name, float x, engine::Vec2 size, const char* text, int font) -> engine::Text& {
    engine::Text& t = make_text(p, name, {x, 0.0f}, size, text, font);
    t.set_color(kOnNavy);
    return t;
  };
  on_navy("TextRemain", -265.0f, {110.0f, 44.0f}, "残り", 28);
  // Placed into the text's gaps as the population changes.
  s.text_oku = &on_navy("TextOku", -60.0f, {kUnitGap, 40.0f}, "億", 24);
  s.text_man = &on_navy("TextMan", 60.0f, {kUnitGap, 40.0f}, "万", 24);
  on_navy("TextHiki", 250.0f, {60.0f, 44.0f}, "匹", 28);
  s.text_oku->game_object().set_active(false);
  s.text_man->game_object().set_active(false);

  // Inside each 320-unit frame: the theme, the value and its unit side by side.
  const auto frame = [&panel](const char* name, float x, const char* theme, const char* unit,
                              const char* unit_name) -> engine::Text& {
    engine::GameObject& f = make_image(panel, name, {x, -40.0f}, {320.0f, 56.0f}, "frame").game_object();
    text_child_sized(f, "TextTheme", {-95.0f, 0.0f}, {120.0f, 40.0f}, theme, 22);
    engine::Text& value = text_child_sized(f, "TextValue", {30.0f, 0.0f}, {130.0f, 40.0f}, "--", 28);
    text_child_sized(f, unit_name, {125.0f, 0.0f}, {50.0f, 40.0f}, unit, 28);
    return value;
  };
  s.text_total_point = &frame("ImageTotalPoint", -170.0f, "討伐数", "匹", "TextPoint");
  s.text_total_rank = &frame("ImageTotalRanking", 170.0f, "順位", "位", "TextRank");
}

void build_login_and_gauge(engine::GameObject& canvas, GameSceneScript& s) {
  s.login_number = &make_text(canvas, "LoginNumber", {10.0f, kGaugeRowY}, {130.0f, 40.0f}, "オンライン", 22);
  s.text_login_number = &text_child_sized(s.login_number->game_object(), "TextLoginNumber", {115.0f, 0.0f},
                                          {100.0f, 40.0f}, "", 22);

  // The gauge and its meters grow from their left ends (pivot at the left),
  // so a meter's horizontal scale is the part filled from the left.
  s.gauge_panel = &make_image(canvas, "GodMeterBackground", {-340.0f, kGaugeRowY}, {240.0f, 40.0f}, "gauge_back");
  engine::GameObject& gauge = s.gauge_panel->game_object();
  gauge.get_component<engine::RectTransform>()->set_pivot({0.0f, 0.5f});
  const auto meter = [&gauge](const char* name, const char* sprite) -> engine::Image& {
    engine::Image& m = make_image(gauge, name, {10.0f, 0.0f}, {220.0f, 24.0f}, sprite);
    m.game_object().get_component<engine::RectTransform>()->set_pivot({0.0f, 0.5f});
    return m;
  };
  s.god_meter_blue = &meter("GodMeterBlue", "meter_blue");
  s.god_meter_red = &meter("GodMeterRed", "meter_red");
  // Over the meter, light with its shadow so it reads on every fill.
  engine::Text& label = text_child_sized(gauge, "TextGodGauge", {120.0f, 0.0f}, {220.0f, 34.0f}, "神ゲージ", 20);
  label.set_color({1.0f, 1.0f, 1.0f, 1.0f});
}

engine::GameObject& share_icon(engine::Button& button) {
  return make_image(button.game_object(), "ImageShare", {0.0f, 10.0f}, {64.0f, 64.0f}, "share").game_object();
}

engine::Text& chat_label(engine::Button& button) {
  return text_child_sized(button.game_object(), "TextOnOff", {0.0f, -36.0f}, {100.0f, 30.0f}, "OFF", 20);
}

// A menu button's picture above its label; the label moves under it, smaller.
void with_icon(engine::Button& button, const char* sprite, float icon_y = 16.0f, float label_y = -34.0f) {
  engine::GameObject& b = button.game_object();
  if (sprite != nullptr) make_image(b, "Icon", {0.0f, icon_y}, {56.0f, 56.0f}, sprite);
  if (engine::GameObject* label = b.find_child("Text")) {
    label->set_local_position({0.0f, label_y, 0.0f});
    // Inside the button's rounded border.
    label->get_component<engine::RectTransform>()->set_size({kMenuButtonSize.x - 8.0f, 30.0f});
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
  // In the strip between the log and the input line, over the send button.
  s.chat_timer = &text_child_sized(panel, "TextChatTimer", {250.0f, -97.0f}, {140.0f, 40.0f}, "", 28);
  s.chat_timer->set_color({1.0f, 1.0f, 1.0f, 1.0f});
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
  // Hidden until an advert picture has loaded: a blank button would do nothing.
  s.housead_button = &make_button(canvas, "ButtonHouseAd", {-270.0f, kLinkRowY}, {150.0f, 80.0f}, "");
  bind(*s.housead_button, s, &GameSceneScript::on_housead);
  s.housead_button->game_object().set_active(false);
  engine::Button& developer = make_button(canvas, "ButtonDeveloper", {280.0f, kGaugeRowY}, {150.0f, 50.0f}, "他のアプリ");
  developer.game_object().find_child("Text")->get_component<engine::Text>()->set_font_size(22);
  bind(developer, s, &GameSceneScript::on_developer);
  // Without a developer page to open the button would do nothing.
  const platform::Settings* settings = canvas.engine().services().settings;
  if (settings == nullptr || settings->developer_url.empty()) developer.game_object().set_active(false);
}

// On a canvas of its own above the scene's: the notice answers a share from
// a panel too, and must show over whatever panel is open.
void build_share_notice(engine::Engine& engine, GameSceneScript& s) {
  engine::GameObject& canvas = engine.create_object("NoticeCanvas");
  canvas.add_component<engine::Canvas>().set_sorting_order(kNoticeCanvasOrder);
  engine::Image& back = make_image(canvas, "ShareNotice", {0.0f, 250.0f}, {360.0f, 80.0f}, "chat_panel");
  make_text(back.game_object(), "Text", {0.0f, 0.0f}, {320.0f, 60.0f}, "", 30).set_color({1.0f, 1.0f, 1.0f, 1.0f});
  back.game_object().set_active(false);
  s.share_notice = &back.game_object();
}

void build_god_button(engine::GameObject& canvas, GameSceneScript& s) {
  const float per_unit = values::kCanvasUnitsPerWorldUnit;
  s.god_position = values::kGodPosition;
  s.god_off_position = values::kGodOffPosition;
  s.button_god = &make_button(canvas, "button_god", {values::kGodOffPosition * per_unit, values::kGodButtonY * per_unit},
                              {90.0f, 90.0f}, "神");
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
  build_share_notice(engine, script);
  build_templates(script, holder);
}

}  // namespace poromina::app
