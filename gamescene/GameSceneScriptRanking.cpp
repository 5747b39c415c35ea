// The ranking buttons: each opens its panel unless one is open already.

#include "common/SoundScript.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"

namespace poromina {
void GameSceneScript::open_ranking_panel(const engine::Template* panel) {
  if (is_panel) return;
  is_panel = true;
  SoundScript::play_named(engine(), "DecisionSound1Object");
  open_panel(panel);  // named as the template: the message analysis finds it by that name
}

void GameSceneScript::on_ranking() { open_ranking_panel(panel_ranking); }
void GameSceneScript::on_prefecture() { open_ranking_panel(panel_prefecture); }
void GameSceneScript::on_country() { open_ranking_panel(panel_country); }

}  // namespace poromina
