#include "startscene/StartSceneScript.h"

#include "platform/engine/Engine.h"
#include "session/SingletonScript.h"

namespace poromina {

void StartSceneScript::awake() { instance = &SingletonScript::Instance(engine()); }

void StartSceneScript::start() { instance->sstatus = SCENE_STATUS::START_SCENE; }

void StartSceneScript::connect() {}
void StartSceneScript::information_require_update() {}
void StartSceneScript::information_cannot_connect() {}
void StartSceneScript::information_server_full() {}

void StartSceneScript::go_lobbyscene() {
  instance->sstatus = SCENE_STATUS::TRANSITION;
  engine().load_scene("gamescene");
}

}  // namespace poromina
