/*
 * Replaces the text of the maintenance notice with English unless the phone is Japanese.
 */
#include "startscene/MaintenanceScript.h"

#include "platform/engine/Engine.h"
#include "startscene/PanelText.h"

namespace poromina {

void MaintenanceScript::start() {
  if (!engine().is_japanese()) set_child_text(game_object(), "Text", "It is currently server maintenance...");
}

}  // namespace poromina
