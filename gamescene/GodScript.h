#pragma once
// The video offer panel: watching a rewarded video fills the god gauge.

#include "platform/engine/Component.h"

namespace poromina {

class GameSceneScript;
class SingletonScript;

class GodScript : public engine::Component {
 public:
  SingletonScript* instance = nullptr;
  GameSceneScript* game_scene = nullptr;

  void start() override;
  void on_yes();
  void on_no();

 private:
  void close();
};

}  // namespace poromina
