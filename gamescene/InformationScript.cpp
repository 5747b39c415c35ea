/*
 * Keeps the game scene's is_panel set from start() until the click, which plays a sound, clears
 * the flag and destroys the panel; without a scene it still closes.
 */
#include "gamescene/InformationScript.h"

#include "common/SoundScript.h"
#include "gamescene/GameSceneLookup.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"

namespace poromina {

void InformationScript::start() {
  game_scene = find_game_scene(engine());
  if (game_scene != nullptr) game_scene->is_panel = true;
}

void InformationScript::on_click() {
  SoundScript::play_named(engine(), "DecisionSound1Object");
  if (game_scene != nullptr) game_scene->is_panel = false;
  engine().destroy(game_object());
}

}  // namespace poromina
