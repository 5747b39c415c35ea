#pragma once
// A text that drifts across the map from right to left, a fixed step per
// frame, and removes itself past the left edge.

#include "platform/engine/Component.h"

namespace poromina {

class GameSceneScript;
class SingletonScript;

class ChatTextScript : public engine::Component {
 public:
  SingletonScript* instance = nullptr;
  GameSceneScript* game_scene = nullptr;
  const float position_x = 3.0f;
  float position_y = 0.0f;
  const float destroy_position = -20.0f;

  void awake() override;
  void start() override;
  void update() override;
};

}  // namespace poromina
