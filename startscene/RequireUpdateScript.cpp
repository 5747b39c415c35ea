#include "startscene/RequireUpdateScript.h"

#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"
#include "startscene/PanelText.h"

namespace poromina {

void RequireUpdateScript::start() {
  if (!engine().is_japanese()) set_child_text(game_object(), "Text", "App update is required...");
}

void RequireUpdateScript::on_update() {
  if (const platform::Settings* settings = engine().services().settings) engine().open_url(settings->store_url);
  engine().destroy(game_object());
}

}  // namespace poromina
