#pragma once
// The app's three scenes, registered by name with the engine.

#include "platform/engine/Engine.h"

namespace poromina::app {

void register_scenes(engine::Engine& engine);

void build_start_scene(engine::Engine& engine);
void build_game_scene(engine::Engine& engine);
void build_end_scene(engine::Engine& engine);

}  // namespace poromina::app
