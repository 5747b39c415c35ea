#pragma once
// One goblin on the game scene's map: it idles, now and then walks a short
// straight stretch in one of eight directions inside the map's margins,
// faces the way it walks and is drawn in front of the goblins above it. A tap
// or a thunder strike takes it down; it cries, rises and fades while its fall
// plays, and at the fall's end it is replaced by a new goblin.
//
// Split by concern:
//   GoblinBehaviourScript.cpp       creation, idle loop, frame loop, tap, thunder, cries, die
//   GoblinBehaviourScriptWalk.cpp   the walk: margins, steps, facing, drawing order

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Task.h"
#include "platform/engine/audio/AudioSource.h"

namespace poromina {

namespace engine {
class Animator;
class SpriteRenderer;
struct Template;
}  // namespace engine

class GameSceneScript;

class GoblinBehaviourScript : public engine::Component {
 public:
  enum class STATUS_LIST { FREE = 0, DOWN = 1 };
  enum class DIRECTION { UP = 0, RIGHT = 1, DOWN = 2, LEFT = 3, RIGHT_UP = 4, RIGHT_DOWN = 5, LEFT_DOWN = 6, LEFT_UP = 7,
                         Count = 8 };
  enum class FACING { RIGHT = 0, LEFT = 1 };

  // Names in the goblin's animation state machine.
  static constexpr const char* kIdleState = "Base Layer.Goblin_idle";
  static constexpr const char* kWalkState = "Base Layer.Goblin_walk";
  static constexpr const char* kIsWalk = "IS_WALK";
  static constexpr const char* kDownTrigger = "DOWN_TRIGGER";
  static constexpr float kIdleCheckSeconds = 0.5f;
  // The map edges a walk keeps away from, world units.
  static constexpr float kHorizontalMargin = 0.5f;
  static constexpr float kVerticalMargin = 1.0f;

  struct MapBounds {
    float x_min = 0.0f;
    float x_max = 0.0f;
    float y_min = 0.0f;
    float y_max = 0.0f;
  };

  GameSceneScript* game_scene = nullptr;
  const engine::Template* panel_tutorial2 = nullptr;  // owned by the scene
  float speed = 1.0f;                                 // world units per second
  int Probability_wait = 50;                          // percent of idle checks that stay idle
  std::vector<engine::AudioClip> voice;
  engine::AudioSource* sound_source = nullptr;
  STATUS_LIST status = STATUS_LIST::FREE;
  DIRECTION dict = DIRECTION::UP;
  float distance = 0.0f;
  bool is_facing_right = false;  // the picture faces left at horizontal scale +1
  float d = 1.0f;                // this frame's step length

  void awake() override;   // creation
  void start() override;   // starts the idle loop
  void update() override;  // frame loop
  void on_trigger_enter(engine::GameObject& other) override;

  void tap();
  void die();
  engine::Task voice_play();
  void voice_play_immediately();
  void random_walk();
  void walking();
  void walking(DIRECTION dt);
  void walking(DIRECTION dt, float ds);
  void fix_orderInLayer();
  void facing(FACING f);
  bool facing_right() const { return is_facing_right; }

  // Whether a walk of `length` from `at` toward `direction` stays inside the margins.
  static bool walk_fits(DIRECTION direction, float length, engine::Vec2 at, const MapBounds& map);
  // The drawing order of a goblin at height y.
  static int order_in_layer(float y, float map_y_min);
  // The cry volume of clip i.
  static float voice_volume(int i);

 private:
  engine::Task idle_loop();
  void idle_check();
  void walk_frame();
  void down_frame();
  MapBounds map() const;
  bool in_state(int state) const;

  engine::Animator* animator_ = nullptr;
  engine::SpriteRenderer* sprite_ = nullptr;
  // State indices in the animator's controller, looked up once: the frame
  // loop asks every frame.
  int idle_state_ = -1;
  int walk_state_ = -1;
};

}  // namespace poromina
