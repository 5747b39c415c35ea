// The end scene.

#include "app/SceneParts.h"
#include "app/Scenes.h"

namespace poromina::app {

void build_end_scene(engine::Engine& engine) {
  make_main_camera(engine);
  make_canvas(engine);
  engine.create_object("EndSceneObject");
}

}  // namespace poromina::app
