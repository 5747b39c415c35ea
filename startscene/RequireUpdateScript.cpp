#include "startscene/RequireUpdateScript.h"

#include "common/ConfiguredUrl.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"
#include "startscene/PanelText.h"

namespace poromina {

void RequireUpdateScript::start() {
  if (!engine().is_japanese()) set_child_text(game_object(), "Text", "App update is required...");
}

void RequireUpdateScript::on_update() {
  if (const platform::Settings* settings = engine().services().settings) {
    open_configured_url(engine(), settings->store_url, "store_url", store_url_missing_logged_);
  }
  engine().destroy(game_object());
}

}  // namespace poromina
