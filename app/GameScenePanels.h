#pragma once
// The game scene's panel templates. Panels that later work fills in are
// empty panels with their names until then.

#include <string>

#include "platform/engine/Engine.h"

namespace poromina::app {

// An empty panel that blocks touches behind it.
engine::Template placeholder_panel(std::string name);
// The server's notice, closed by its button.
engine::Template information_panel();
// The video offer with its yes and no buttons.
engine::Template god_offer_panel();
// One thunder strike: trigger collider, strike sound, and a timeline that
// lands the strike and then removes it.
engine::Template thunder_template();

}  // namespace poromina::app
