// The ranking buttons: each opens its panel unless one is open already.

#include "common/SoundScript.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"

namespace poromina {
namespace {

void open_panel(GameSceneScript& scene, const engine::Template* panel) {
  if (scene.is_panel || panel == nullptr) return;
  scene.is_panel = true;
  engine::Engine& engine = scene.engine();
  SoundScript::play_named(engine, "DecisionSound1Object");
  engine::GameObject& copy = engine.instantiate(*panel);
  copy.set_name(panel->name);  // the message analysis finds the panel by this name
  copy.set_parent(engine.find("Canvas"), false);
}

}  // namespace

void GameSceneScript::on_ranking() { open_panel(*this, panel_ranking); }
void GameSceneScript::on_prefecture() { open_panel(*this, panel_prefecture); }
void GameSceneScript::on_country() { open_panel(*this, panel_country); }

}  // namespace poromina
