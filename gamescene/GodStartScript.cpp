#include "gamescene/GodStartScript.h"

#include "common/SoundScript.h"
#include "gamescene/GameSceneLookup.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"

namespace poromina {

void GodStartScript::start() {
  game_scene = find_game_scene(engine());
  if (game_scene != nullptr) game_scene->is_panel = true;
}

void GodStartScript::on_click() {
  SoundScript::play_named(engine(), "DecisionSound1Object");
  if (game_scene != nullptr) {
    // The panel still counts as open here, so without the god-mode tutorial
    // seen this only takes the god button in.
    game_scene->god_start();
    game_scene->is_panel = false;
  }
  engine().destroy(game_object());
}

}  // namespace poromina
