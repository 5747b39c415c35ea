/*
 * Places a text at a random height within the map's bounds, then moves it left each frame until it
 * destroys its own object. start picks position_y once and update writes it back every frame, so
 * the height stays fixed.
 */
#include "social/ChatTextScript.h"

#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Text.h"
#include "session/SingletonScript.h"

namespace poromina {
namespace {

// World units per frame, not per second.
constexpr float kDriftPerFrame = 0.04f;

}  // namespace

void ChatTextScript::awake() { instance = &SingletonScript::Instance(engine()); }

void ChatTextScript::start() {
  engine::GameObject* scene = engine().find("GameSceneObject");
  game_scene = scene != nullptr ? scene->get_component<GameSceneScript>() : nullptr;
  if (game_scene != nullptr) {
    // With bounds of -5 and 5 the height falls between -3.5 and 2.5; without a game scene it stays
    // 0.
    position_y = engine().random().range_float(game_scene->map_y_min + 1.5f, game_scene->map_y_max - 2.5f);
  }
  const float z = game_object().local_position().z;
  game_object().set_world_position({position_x, position_y, z});
}

void ChatTextScript::update() {
  const engine::Vec3 p = game_object().world_position();
  // From 3 to -20 at 0.04 a frame takes about 575 frames, so a lower frame rate means a longer
  // crossing.
  if (p.x > destroy_position) {
    game_object().set_world_position({p.x - kDriftPerFrame, position_y, p.z});
  } else {
    engine().destroy(game_object());
  }
}

}  // namespace poromina
