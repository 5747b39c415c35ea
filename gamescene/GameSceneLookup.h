#pragma once
// How the game scene's panels and goblins find its controller.

#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"

namespace poromina {

inline GameSceneScript* find_game_scene(const engine::Engine& engine) {
  engine::GameObject* o = engine.find("GameSceneObject");
  return o != nullptr ? o->get_component<GameSceneScript>() : nullptr;
}

}  // namespace poromina
