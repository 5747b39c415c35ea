#include "startscene/NotKeptScript.h"

#include "common/SoundScript.h"
#include "platform/engine/Engine.h"
#include "startscene/PanelText.h"
#include "startscene/StartSceneScript.h"

namespace poromina {

void NotKeptScript::start() {
  if (engine().is_japanese()) return;
  set_child_text(game_object(), "Text",
                 "Your progress cannot be saved here: the storage is full or turned off.\n"
                 "You can play, but this player is lost when you leave.");
  set_child_text(game_object(), "Button/Text", "Play anyway");
}

void NotKeptScript::on_click() {
  SoundScript::play_named(engine(), "DecisionSound1Object");
  engine::GameObject* scene = engine().find("StartSceneObject");
  if (StartSceneScript* start_scene = scene != nullptr ? scene->get_component<StartSceneScript>() : nullptr) {
    start_scene->play_not_kept();
  }
  engine().destroy(game_object());
}

}  // namespace poromina
