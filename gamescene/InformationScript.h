#pragma once
// The information panel: the server's notice, closed by its button.

#include "platform/engine/Component.h"

namespace poromina {

class GameSceneScript;

class InformationScript : public engine::Component {
 public:
  GameSceneScript* game_scene = nullptr;

  void start() override;
  void on_click();
};

}  // namespace poromina
