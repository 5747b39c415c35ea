/*
 * Shows the notice for a failed connection and offers another try. on_click() finds the start
 * scene by name, starts a new connection there and destroys this panel; another failure brings up
 * a fresh copy.
 */
#include "startscene/CannotConnectScript.h"

#include "common/SoundScript.h"
#include "platform/engine/Engine.h"
#include "startscene/PanelText.h"
#include "startscene/StartSceneScript.h"

namespace poromina {

void CannotConnectScript::start() {
  if (engine().is_japanese()) return;
  set_child_text(game_object(), "Text", "Can not connect to the server...");
  set_child_text(game_object(), "Button/Text", "Retry");
}

void CannotConnectScript::on_click() {
  SoundScript::play_named(engine(), "DecisionSound1Object");
  engine::GameObject* scene = engine().find("StartSceneObject");
  // If no start scene is found, the button merely closes the panel.
  if (StartSceneScript* start_scene = scene != nullptr ? scene->get_component<StartSceneScript>() : nullptr) {
    start_scene->connect();
  }
  engine().destroy(game_object());
}

}  // namespace poromina
