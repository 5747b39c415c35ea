// The game scene's speed-hack watch: a detected speed hack stops the link,
// which then takes the player back to the start scene.

#include "gamescene/GameSceneScript.h"
#include "platform/anticheat/SpeedHackDetector.h"
#include "platform/engine/Engine.h"
#include "serverlink/GameServerScript.h"
#include "session/SingletonScript.h"

namespace poromina {

void GameSceneScript::start_speed_hack_detector() {
  auto* detector = game_object().get_component<anticheat::SpeedHackDetector>();
  if (detector == nullptr) detector = &game_object().add_component<anticheat::SpeedHackDetector>();
  // The detector lives on this object, so it never outlives the capture.
  detector->start_detection([this] {
    engine().log("speed hack detected: the link is stopped");
    if (instance->game_server != nullptr) SingletonScript::network_stop(instance->game_server->SERVER_ID);
  });
}

}  // namespace poromina
