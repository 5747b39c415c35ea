// Touch handling: at most one kill or one thunder strike a frame, with the
// cool-downs on the real-time clock from the last accepted one.

#include "common/SoundScript.h"
#include "gamescene/GameSceneScript.h"
#include "gamescene/GoblinBehaviourScript.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/physics/Physics2D.h"
#include "session/SingletonScript.h"

namespace poromina {
namespace {

// A strike lands a little below the finger, where the bolt's foot is drawn.
constexpr float kThunderBelowTouch = 0.4f;

}  // namespace

void GameSceneScript::touch_handling() {
  if (is_panel || is_transition) return;
  for (const engine::Touch& touch : engine().input().touches()) {
    if (touch.phase != engine::TouchPhase::Began) continue;
    // A touch on a control belongs to the control, and so does the rest of the frame.
    if (engine().is_pointer_over_ui(touch.finger_id)) return;
    // Looked up only for a touch: the search walks the scene.
    const engine::Camera* camera = engine().main_camera();
    if (camera == nullptr) return;
    const float now = engine().real_time();
    const float dt = now - time_elapsed_tap;
    const engine::Vec3 p = camera->screen_to_world({touch.position.x, touch.position.y, 0.0f});
    if (is_god_mode) {
      if (instance->thunder_cool_time < dt) {
        strike_thunder({p.x, p.y}, now);
        return;
      }
      continue;
    }
    if (!(dt > instance->tap_cool_time)) continue;
    engine::Collider2D* hit = engine().physics().overlap_point({p.x, p.y});
    // Only goblins can be killed; a lingering strike's collider is not one.
    if (hit == nullptr || hit->game_object().get_component<GoblinBehaviourScript>() == nullptr) continue;
    kill_by_tap(hit->game_object(), now);
    return;
  }
}

void GameSceneScript::kill_by_tap(engine::GameObject& goblin_object, float now) {
  count_kill();
  goblin_object.get_component<GoblinBehaviourScript>()->tap();
  SoundScript::play_named(engine(), "SmashSoundObject");
  god_gauge_add();
  time_elapsed_tap = now;
}

void GameSceneScript::strike_thunder(engine::Vec2 at, float now) {
  time_elapsed_tap = now;
  if (thunder == nullptr) {
    engine().log("game scene: no thunder template");
    return;
  }
  engine::GameObject& strike = engine().instantiate(*thunder);
  strike.set_world_position({at.x, at.y - kThunderBelowTouch, 0.0f});
}

}  // namespace poromina
