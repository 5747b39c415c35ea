#pragma once
// Small builders the scene descriptions share.

#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"

namespace poromina::app {

// The root of a scene's UI, laid out for a 720 x 1280 reference screen.
engine::GameObject& make_canvas(engine::Engine& engine);
engine::GameObject& make_main_camera(engine::Engine& engine);
// A UI element under `parent` with a rectangle of `size` canvas units at `position`.
engine::GameObject& make_ui(engine::GameObject& parent, std::string name, engine::Vec2 position, engine::Vec2 size);
// A sound object: an audio source whose clip is the effect, and its one-shot player.
engine::GameObject& make_sound_object(engine::Engine& engine, std::string name, std::string clip);

}  // namespace poromina::app
