#pragma once
// The one-shot player of a sound object: each sound object carries one, with
// its own audio source whose clip is the effect.

#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/audio/AudioSource.h"

namespace poromina {

class SoundScript : public engine::Component {
 public:
  engine::AudioSource* sound_source = nullptr;

  void start() override;
  // Overlapping plays are allowed.
  void sound_play();

  // Plays the effect of the sound object of that name, if the scene has one.
  static void play_named(engine::Engine& engine, std::string_view object_name);
};

}  // namespace poromina
