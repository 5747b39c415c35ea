#include "gamescene/ThunderScript.h"

#include "platform/engine/Engine.h"
#include "platform/engine/audio/AudioSource.h"

namespace poromina {

void ThunderScript::start() { sound_attack_hit = game_object().get_component<engine::AudioSource>(); }

void ThunderScript::attack_hit() {
  // The timeline may run before start() in the strike's first frame.
  if (sound_attack_hit == nullptr) sound_attack_hit = game_object().get_component<engine::AudioSource>();
  if (sound_attack_hit != nullptr) sound_attack_hit->play_one_shot(sound_attack_hit->clip());
}

void ThunderScript::destroy_thunder() { engine().destroy(game_object()); }

}  // namespace poromina
