/*
 * Puts the English text into the server-full notice when the phone is not Japanese.
 */
#include "startscene/ServerFullScript.h"

#include "platform/engine/Engine.h"
#include "startscene/PanelText.h"

namespace poromina {

void ServerFullScript::start() {
  if (!engine().is_japanese()) set_child_text(game_object(), "Text", "Currently, the server is packed...");
}

}  // namespace poromina
