// The game scene.

#include "app/SceneParts.h"
#include "app/Scenes.h"

namespace poromina::app {

void build_game_scene(engine::Engine& engine) {
  make_main_camera(engine);
  make_canvas(engine);
  engine.create_object("GameSceneObject");
}

}  // namespace poromina::app
