#include "startscene/PlayHereScript.h"

#include "common/SoundScript.h"
#include "platform/engine/Engine.h"
#include "startscene/PanelText.h"
#include "startscene/StartSceneScript.h"

namespace poromina {

void PlayHereScript::start() {
  if (engine().is_japanese()) return;
  set_child_text(game_object(), "Text",
                 "You are now playing in another window.\nTo play here instead, press the button.");
  set_child_text(game_object(), "Button/Text", "Play here");
}

void PlayHereScript::on_click() {
  SoundScript::play_named(engine(), "DecisionSound1Object");
  engine::GameObject* scene = engine().find("StartSceneObject");
  if (StartSceneScript* start_scene = scene != nullptr ? scene->get_component<StartSceneScript>() : nullptr) {
    start_scene->play_here();
  }
  engine().destroy(game_object());
}

}  // namespace poromina
