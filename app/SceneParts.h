#pragma once
// Small builders the scene descriptions share.

#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"

namespace poromina::app {

// The root of a scene's UI, laid out for a 720 x 1280 reference screen.
engine::GameObject& make_canvas(engine::Engine& engine);
engine::GameObject& make_main_camera(engine::Engine& engine);
// A UI element under `parent` with a rectangle of `size` canvas units at `position`.
engine::GameObject& make_ui(engine::GameObject& parent, std::string name, engine::Vec2 position, engine::Vec2 size);
// A sound object: an audio source whose clip is the effect, and its one-shot player.
engine::GameObject& make_sound_object(engine::Engine& engine, std::string name, std::string clip);
// A label under `parent`.
engine::Text& make_text(engine::GameObject& parent, std::string name, engine::Vec2 position, engine::Vec2 size,
                        std::string text, int font_size = 28);
// A picture under `parent`; with takes_pointers it keeps touches off what lies beneath.
engine::Image& make_image(engine::GameObject& parent, std::string name, engine::Vec2 position, engine::Vec2 size,
                          std::string sprite, bool takes_pointers = false);
// A button under `parent` with its label in the child "Text".
engine::Button& make_button(engine::GameObject& parent, std::string name, engine::Vec2 position, engine::Vec2 size,
                            std::string label);

}  // namespace poromina::app
