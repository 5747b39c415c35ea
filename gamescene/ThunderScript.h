#pragma once
// One thunder strike. Its own timeline calls attack_hit when it lands and
// destroy_thunder when it is over; nothing else removes it.

#include "platform/engine/Component.h"

namespace poromina {

namespace engine {
class AudioSource;
}

class ThunderScript : public engine::Component {
 public:
  engine::AudioSource* sound_attack_hit = nullptr;

  void start() override;
  void attack_hit();
  void destroy_thunder();
};

}  // namespace poromina
