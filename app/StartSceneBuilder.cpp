// The start scene: its controller, the first-run widgets, the loading image,
// the caution text and the notice panel templates.

#include "app/SceneParts.h"
#include "app/Scenes.h"
#include "startscene/StartSceneScript.h"

namespace poromina::app {

void build_start_scene(engine::Engine& engine) {
  make_main_camera(engine);
  make_canvas(engine);
  make_sound_object(engine, "DecisionSound1Object", "decision1");
  engine.create_object("StartSceneObject").add_component<StartSceneScript>();
}

}  // namespace poromina::app
