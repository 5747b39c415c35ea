// Panels on the scene's canvas: only the one drawn on top shows. A panel
// opened over another (a server's information over the first tutorial
// panel) hides the one beneath until it closes, so no button of the lower
// panel peeks out, and nothing under the top panel can be pressed.

#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"

namespace poromina {

bool GameSceneScript::is_modal_panel(const engine::GameObject& object) const {
  if (object.name().starts_with("PanelTutorial")) return true;
  for (const engine::Template* t :
       {panel_tutorial1, panel_tutorial9, panel_information, panel_ranking, panel_prefecture, panel_country, panel_god}) {
    if (t != nullptr && object.name() == t->name) return true;
  }
  return false;
}

void GameSceneScript::show_top_panel_only() {
  engine::GameObject* canvas = engine().find("Canvas");
  if (canvas == nullptr) return;
  bool top_seen = false;
  for (std::size_t i = canvas->child_count(); i-- > 0;) {
    engine::GameObject& child = canvas->child(i);
    if (child.pending_destroy() || !is_modal_panel(child)) continue;
    if (top_seen) {
      if (child.active_self()) child.set_active(false);
      continue;
    }
    top_seen = true;
    if (child.active_self()) continue;
    // Back on top once the panel over it closed: it holds the scene again,
    // as it did when it first opened.
    child.set_active(true);
    is_panel = true;
  }
}

}  // namespace poromina
