#include "app/SceneParts.h"

#include "common/SoundScript.h"
#include "platform/engine/Camera.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/RectTransform.h"

namespace poromina::app {

engine::GameObject& make_canvas(engine::Engine& engine) {
  engine::GameObject& canvas = engine.create_object("Canvas");
  canvas.add_component<engine::Canvas>();
  return canvas;
}

engine::GameObject& make_main_camera(engine::Engine& engine) {
  engine::GameObject& camera = engine.create_object("Main Camera");
  camera.set_tag("MainCamera");
  camera.set_local_position({0.0f, 0.0f, -10.0f});
  camera.add_component<engine::Camera>();
  return camera;
}

engine::GameObject& make_ui(engine::GameObject& parent, std::string name, engine::Vec2 position, engine::Vec2 size) {
  engine::GameObject& o = parent.engine().create_object(std::move(name));
  o.set_parent(&parent, false);
  o.set_local_position({position.x, position.y, 0.0f});
  o.add_component<engine::RectTransform>().set_size(size);
  return o;
}

engine::GameObject& make_sound_object(engine::Engine& engine, std::string name, std::string clip) {
  engine::GameObject& o = engine.create_object(std::move(name));
  auto& source = o.add_component<engine::AudioSource>();
  source.set_clip(engine::AudioClip{std::move(clip), 0.5f});
  o.add_component<SoundScript>();
  return o;
}

}  // namespace poromina::app
