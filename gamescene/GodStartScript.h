#pragma once
// A panel whose button starts god mode.

#include "platform/engine/Component.h"

namespace poromina {

class GameSceneScript;

class GodStartScript : public engine::Component {
 public:
  GameSceneScript* game_scene = nullptr;

  void start() override;
  void on_click();
};

}  // namespace poromina
