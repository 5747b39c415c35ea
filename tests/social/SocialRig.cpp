/*
 * Builds a game scene with an authenticated session and the social panel templates, then lets
 * tests drive it and read the result. Input goes in by opening a panel or queueing a server
 * message, each followed by one engine step in which the scene reacts. Output is read from the
 * text objects and from the engine trace, which setup clears last so that tests see only their own
 * events. Chat parts are added separately, and the free functions at the end pack server answers.
 */
#include "tests/social/SocialRig.h"

#include "app/SceneParts.h"
#include "app/TemplateHolder.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/ScrollView.h"
#include "platform/image/ImageCodec.h"
#include "social/ChatScript.h"

namespace poromina::testing {

using test::Bytes;

namespace {

// Replaces whatever data path the caller gave, so files such as the screenshot land in the test's
// temporary folder.
engine::EngineConfig with_data_path(engine::EngineConfig config, const TempFolder& data) {
  config.persistent_data_path = data.path().string();
  return config;
}

}  // namespace

SocialRig::SocialRig(engine::EngineConfig config) : SessionFixture(with_data_path(config, data)) {
  // The engine gets a pointer to the rig's settings, so a test can still change an address after
  // construction and have it used.
  engine.services().settings = &settings;
  // The share tests decode the captured file, so frames are written as real PNG.
  backend.set_frame_writer(&platform::write_png);
  canvas = &app::make_canvas(engine);
  for (const char* name : {"DecisionSound1Object", "MenuOutSoundObject"}) app::make_sound_object(engine, name, name);
  engine::GameObject& scene = engine.create_object("GameSceneObject");
  auto& holder = scene.add_component<app::TemplateHolder>();
  templates = app::keep_social_templates(holder);
  game_scene = &scene.add_component<GameSceneScript>();
  game_scene->panel_ranking = templates.panel_ranking;
  game_scene->panel_prefecture = templates.panel_prefecture;
  game_scene->panel_country = templates.panel_country;
  game_scene->chat_c = templates.chat_c;
  session = &start_session();
  // The two states are set directly, which spares every test the login exchange.
  session->sstatus = SCENE_STATUS::GAME_SCENE;
  session->game_server->cstatus = CONNECTION_STATUS::AUTHENTICATED;
  game_scene->is_panel = false;  // a new player's first tutorial panel is not part of this scene
  engine.trace().clear_captured();
}

// Wires the chat panel, countdown and both labels into the scene. Needs the canvas and scene from
// the constructor. The labels say OFF and the timer is hidden, matching a chat that is off with no
// countdown running.
void SocialRig::add_chat() {
  ChatScript& chat = app::build_chat_panel(*canvas, 400);
  game_scene->panel_chat = chat.game_object().get_component<engine::Image>();
  game_scene->chat_text = chat.chat_text;
  game_scene->scroll_rect = chat.game_object().find_child("ScrollChat")->get_component<engine::ScrollView>();
  game_scene->chat_timer = &app::make_text(*canvas, "TextChatTimer", {}, {100.0f, 50.0f}, "");
  game_scene->chat_timer->game_object().set_active(false);
  game_scene->chat_icon_text = &app::make_text(*canvas, "ChatLabelJp", {}, {100.0f, 50.0f}, "OFF");
  game_scene->chat_icon_text_en = &app::make_text(*canvas, "ChatLabelEn", {}, {100.0f, 50.0f}, "OFF");
  step();
  engine.trace().clear_captured();
}

// Raises is_panel because the scene's button handler, which is bypassed here, would have done so.
// The copy takes the template's name so that it can be found by it, and the step lets the panel
// start and send its requests.
engine::GameObject& SocialRig::open(const engine::Template* panel) {
  game_scene->is_panel = true;
  engine::GameObject& copy = engine.instantiate(*panel);
  copy.set_name(panel->name);
  copy.set_parent(canvas, false);
  step();
  return copy;
}

void SocialRig::deliver(const Bytes& message) {
  link().queue_message(message);
  step();
}

std::string SocialRig::text_of(const engine::GameObject& parent, const char* child) const {
  const engine::GameObject* found = parent.find_child(child);
  const engine::Text* label = found != nullptr ? found->get_component<engine::Text>() : nullptr;
  return label != nullptr ? label->text() : "<none>";
}

std::vector<std::string> SocialRig::rows(const engine::GameObject& content) const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < content.child_count(); ++i) {
    const engine::GameObject& row = content.child(i);
    out.push_back(text_of(row, "TextRank") + "|" + text_of(row, "TextName") + "|" + text_of(row, "TextPoint"));
  }
  return out;
}

// A missing child also counts as not red, so a false result alone does not prove that the text
// exists.
bool SocialRig::red(const engine::GameObject& row, const char* child) const {
  const engine::GameObject* found = row.find_child(child);
  return found != nullptr && found->get_component<engine::Text>()->color() == engine::Color{1.0f, 0.0f, 0.0f, 1.0f};
}

std::size_t SocialRig::sounds(const std::string& object_name) const {
  std::size_t n = 0;
  for (const auto& e : events("sound")) n += e["name"] == object_name ? 1U : 0U;
  return n;
}

// Code 102, type, own rank, a zero, the row count, then for each row the name's length in bytes,
// the name and the points.
Bytes ranking_answer(std::int16_t type, std::uint32_t myrank,
                     const std::vector<std::pair<std::string, std::uint32_t>>& rows) {
  Bytes out = test::cat({test::u16(102), test::i16(type), test::u32(myrank), test::u32(0),
                         test::i16(static_cast<std::int16_t>(rows.size()))});
  for (const auto& [name, point] : rows) {
    out = test::cat({out, test::i16(static_cast<std::int16_t>(name.size())), test::raw(name), test::u32(point)});
  }
  return out;
}

// Rows carry a number instead of a name, so each takes six bytes: two for the number and four for
// the points. The tests use code 103 for prefectures and 104 for countries.
Bytes area_answer(std::uint16_t code, std::int16_t rank, std::uint32_t point,
                  const std::vector<std::pair<std::int16_t, std::uint32_t>>& rows) {
  Bytes out = test::cat({test::u16(code), test::i16(rank), test::u32(point),
                         test::i16(static_cast<std::int16_t>(rows.size()))});
  for (const auto& [number, points] : rows) out = test::cat({out, test::i16(number), test::u32(points)});
  return out;
}

}  // namespace poromina::testing
