#pragma once
// The game scene's goblin: "Goblin", tagged "Goblin", with its sprite,
// collider, voice, animation state machine and behaviour.

#include "platform/engine/Engine.h"

namespace poromina::app {

// Walking speed, idle chance and the fall's length that the scene uses.
struct GoblinValues {
  float speed = 0.6f;          // world units per second
  int probability_wait = 70;   // percent of idle checks that stay idle
  float fall_seconds = 1.5f;   // the fall clip; its end removes the goblin
};

// `panel_tutorial2` is the scene's second tutorial panel template; it must
// outlive every goblin made from the template.
engine::Template make_goblin_template(const engine::Template* panel_tutorial2, GoblinValues values = {});

}  // namespace poromina::app
