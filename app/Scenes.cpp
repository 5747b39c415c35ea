/*
 * Ties each scene name to its builder; the engine receives the functions here, uncalled.
 */
#include "app/Scenes.h"

namespace poromina::app {

void register_scenes(engine::Engine& engine) {
  engine.register_scene("startscene", build_start_scene);
  engine.register_scene("gamescene", build_game_scene);
  engine.register_scene("endscene", build_end_scene);
}

}  // namespace poromina::app
