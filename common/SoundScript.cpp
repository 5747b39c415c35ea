#include "common/SoundScript.h"

#include "platform/engine/Engine.h"

namespace poromina {

void SoundScript::start() { sound_source = game_object().get_component<engine::AudioSource>(); }

void SoundScript::sound_play() {
  // A press in the frame the object appeared can come before start().
  if (sound_source == nullptr) sound_source = game_object().get_component<engine::AudioSource>();
  if (sound_source != nullptr) sound_source->play_one_shot(sound_source->clip());
}

void SoundScript::play_named(engine::Engine& engine, std::string_view object_name) {
  if (engine::GameObject* o = engine.find(object_name)) {
    if (auto* s = o->get_component<SoundScript>()) s->sound_play();
  }
}

}  // namespace poromina
