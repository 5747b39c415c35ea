/*
 * Opens a non-empty URL on every call; an empty one only logs the setting's name, and the caller's
 * flag silences later empty calls.
 */
#include "common/ConfiguredUrl.h"

#include <string>

#include "platform/engine/Engine.h"

namespace poromina {

void open_configured_url(engine::Engine& engine, std::string_view url, std::string_view setting_name, bool& logged) {
  if (!url.empty()) {
    engine.open_url(url);
    return;
  }
  if (logged) return;
  logged = true;
  engine.log("no URL is set for this button (setting " + std::string(setting_name) + ")");
}

}  // namespace poromina
