#pragma once
// The start scene's controller on "StartSceneObject".

#include "platform/engine/Component.h"

namespace poromina {

class SingletonScript;

class StartSceneScript : public engine::Component {
 public:
  SingletonScript* instance = nullptr;

  void awake() override;
  void start() override;

  void connect();
  void information_require_update();
  void information_cannot_connect();
  void information_server_full();
  void go_lobbyscene();
};

}  // namespace poromina
