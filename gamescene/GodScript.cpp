/*
 * Marks a panel as open in the game scene while it stands and, outside Japanese, replaces its
 * labels with English text. Both answers go through close(), which takes that mark back, and then
 * destroy the panel's object. Yes also starts the video.
 */
#include "gamescene/GodScript.h"

#include "common/SoundScript.h"
#include "gamescene/GameSceneLookup.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Text.h"
#include "session/SingletonScript.h"

namespace poromina {
namespace {

struct ChildText {
  const char* path;
  const char* text;
};

constexpr ChildText kEnglishTexts[] = {
    {"Text1", "Looking at the video ads, you can fill the God gauge."},
    {"Text2", "Do you want to fill the God gauge?"},
    {"ButtonYes/Text", "Yes"},
    {"ButtonNo/Text", "No"},
};

}  // namespace

void GodScript::start() {
  instance = &SingletonScript::Instance(engine());
  if (!engine().is_japanese()) {
    for (const ChildText& change : kEnglishTexts) {
      engine::GameObject* o = game_object().find_child(change.path);
      // A missing child, or one without a Text component, is skipped.
      if (auto* label = o != nullptr ? o->get_component<engine::Text>() : nullptr) label->set_text(change.text);
    }
  }
  game_scene = find_game_scene(engine());
  if (game_scene != nullptr) game_scene->is_panel = true;
}

void GodScript::close() {
  if (game_scene != nullptr) {
    game_scene->is_panel = false;
    if (game_scene->button_god != nullptr) {
      engine::GameObject& button = game_scene->button_god->game_object();
      // Only x changes in effect: y is read back and z is set to 0.
      button.set_world_position({game_scene->god_off_position, button.world_position().y, 0.0f});
    }
  }
  if (instance != nullptr) instance->is_god_button = false;
}

void GodScript::on_yes() {
  // close() clears is_panel before the video starts; destroying comes last because the steps
  // before it use this object's members.
  close();
  if (game_scene != nullptr) game_scene->start_video();
  engine().destroy(game_object());
}

void GodScript::on_no() {
  SoundScript::play_named(engine(), "DecisionSound1Object");
  close();
  engine().destroy(game_object());
}

}  // namespace poromina
