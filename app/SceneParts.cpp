/*
 * Builds the objects that scenes have in common and returns references, so that callers can adjust
 * them or hang more beneath. The UI builders stack: a plain rectangle is the base of texts and
 * pictures, and a button is a picture with a text child.
 */
#include "app/SceneParts.h"

#include "common/SoundScript.h"
#include "gamescene/CameraScript.h"
#include "platform/engine/Camera.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/RectTransform.h"

namespace poromina::app {

// The name matters beyond the scene: PlayNarrator recognises UI objects by paths that start with
// "Canvas/".
engine::GameObject& make_canvas(engine::Engine& engine) {
  engine::GameObject& canvas = engine.create_object("Canvas");
  canvas.add_component<engine::Canvas>();
  return canvas;
}

engine::GameObject& make_main_camera(engine::Engine& engine) {
  engine::GameObject& camera = engine.create_object("Main Camera");
  camera.set_tag("MainCamera");
  // Ten units back from z = 0, the plane on which a script's world taps are placed.
  camera.set_local_position({0.0f, 0.0f, -10.0f});
  camera.add_component<engine::Camera>();
  // Every scene keeps the 9:16 picture, with bars on other screens.
  camera.add_component<CameraScript>();
  return camera;
}

engine::GameObject& make_ui(engine::GameObject& parent, std::string name, engine::Vec2 position, engine::Vec2 size) {
  engine::GameObject& o = parent.engine().create_object(std::move(name));
  o.set_parent(&parent, false);
  // Set after the parent, so the position counts from the parent and not from the scene.
  o.set_local_position({position.x, position.y, 0.0f});
  o.add_component<engine::RectTransform>().set_size(size);
  return o;
}

engine::GameObject& make_sound_object(engine::Engine& engine, std::string name, std::string clip) {
  engine::GameObject& o = engine.create_object(std::move(name));
  auto& source = o.add_component<engine::AudioSource>();
  // The clip is in place before SoundScript joins the object.
  source.set_clip(engine::AudioClip{std::move(clip), 0.5f});
  o.add_component<SoundScript>();
  return o;
}

engine::Text& make_text(engine::GameObject& parent, std::string name, engine::Vec2 position, engine::Vec2 size,
                        std::string text, int font_size) {
  auto& label = make_ui(parent, std::move(name), position, size).add_component<engine::Text>(std::move(text));
  label.set_font_size(font_size);
  return label;
}

engine::Image& make_image(engine::GameObject& parent, std::string name, engine::Vec2 position, engine::Vec2 size,
                          std::string sprite, bool takes_pointers) {
  engine::GameObject& o = make_ui(parent, std::move(name), position, size);
  // Set in both cases, so the result does not depend on the rectangle's default. The pointer is
  // valid because make_ui has just added the component.
  o.get_component<engine::RectTransform>()->set_raycast_target(takes_pointers);
  return o.add_component<engine::Image>(std::move(sprite));
}

engine::Button& make_button(engine::GameObject& parent, std::string name, engine::Vec2 position, engine::Vec2 size,
                            std::string label) {
  // The picture takes pointers, so that touches land on the object that also carries the Button.
  engine::Image& face = make_image(parent, std::move(name), position, size, "button", true);
  engine::GameObject& o = face.game_object();
  // The label has the button's full size and no offset, so its rectangle covers the face.
  make_text(o, "Text", {0.0f, 0.0f}, size, std::move(label));
  return o.add_component<engine::Button>();
}

}  // namespace poromina::app
