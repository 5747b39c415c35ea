/*
 * Tells the player that an update is needed and opens the store page from the settings when the
 * button is pressed. The panel is destroyed afterwards, whether or not there was a page to open.
 */
#include "startscene/RequireUpdateScript.h"

#include <utility>

#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"
#include "startscene/PanelText.h"

namespace poromina {

void RequireUpdateScript::start() {
  if (!engine().is_japanese()) set_child_text(game_object(), "Text", "App update is required...");
}

void RequireUpdateScript::on_update() {
  const platform::Settings* settings = engine().services().settings;
  // Missing settings and an empty address are treated alike: one log line per panel at most.
  if (settings == nullptr || settings->store_url.empty()) {
    // Until a release names its store page there is nothing to open.
    if (!std::exchange(told_no_store_url_, true)) engine().log("no store page URL is set (store_url)");
  } else {
    engine().open_url(settings->store_url);
  }
  engine().destroy(game_object());
}

}  // namespace poromina
