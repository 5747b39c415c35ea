/*
 * Drives a goblin from spawn to replacement. What a frame does depends on status and on the
 * animator's current state. The idle loop, run every half second, may have random_walk set
 * IS_WALK, and update then moves the goblin on the frames in which the animator is in its walk
 * state. A tap or a thunder trigger sets status to DOWN, which stops walking and turns update over
 * to the fall. Calling die spawns a successor and destroys the object.
 */
#include "gamescene/GoblinBehaviourScript.h"

#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SpriteRenderer.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/physics/Collider2D.h"

namespace poromina {

namespace {

constexpr float kRisePerFrame = 0.03f;
// From full opacity a sprite takes about 100 frames to vanish, and has risen about 3 units by
// then.
constexpr float kFadePerFrame = 0.01f;
constexpr float kVoiceDelayMax = 0.3f;

}  // namespace

void GoblinBehaviourScript::awake() {
  if (engine::GameObject* scene = engine().find("GameSceneObject")) game_scene = scene->get_component<GameSceneScript>();
  animator_ = game_object().get_component<engine::Animator>();
  sprite_ = game_object().get_component<engine::SpriteRenderer>();
  if (animator_ != nullptr && animator_->controller() != nullptr) {
    idle_state_ = animator_->controller()->state_index(kIdleState);
    walk_state_ = animator_->controller()->state_index(kWalkState);
  }
  status = STATUS_LIST::FREE;
}

void GoblinBehaviourScript::start() { start_task(idle_loop()); }

bool GoblinBehaviourScript::in_state(int state) const {
  // An index of -1, left when there is no controller, matches no state, so such a goblin never
  // starts a walk.
  return animator_ != nullptr && state >= 0 && animator_->current_state() == state;
}

GoblinBehaviourScript::MapBounds GoblinBehaviourScript::map() const {
  if (game_scene == nullptr) return {};
  return {game_scene->map_x_min, game_scene->map_x_max, game_scene->map_y_min, game_scene->map_y_max};
}

engine::Task GoblinBehaviourScript::idle_loop() {
  // Done here and not in awake, because enemy_generation sets the position only after the copy
  // exists.
  fix_orderInLayer();
  sound_source = game_object().get_component<engine::AudioSource>();
  for (;;) {
    idle_check();
    co_await engine::wait_seconds(kIdleCheckSeconds);
  }
}

void GoblinBehaviourScript::idle_check() {
  if (status != STATUS_LIST::FREE || !in_state(idle_state_)) return;
  const int r = engine().random().range_int(1, 100);
  // The draw is 1 to 100: with a Probability_wait of 50, 1 to 50 stay put and 51 to 100 try a
  // walk, which random_walk may still drop at the margins.
  if (r <= Probability_wait) return;
  random_walk();
}

void GoblinBehaviourScript::update() {
  d = speed * engine().delta_time();
  if (status == STATUS_LIST::DOWN) {
    down_frame();
    return;
  }
  if (in_state(walk_state_)) walk_frame();
}

// Per frame, not per second: the fall's rise and fade follow the frame rate.
void GoblinBehaviourScript::down_frame() {
  engine::GameObject& o = game_object();
  const engine::Vec3 p = o.world_position();
  o.set_world_position({p.x, p.y + kRisePerFrame, p.z});
  if (sprite_ == nullptr) return;
  engine::Color c = sprite_->color();
  c.a -= kFadePerFrame;
  sprite_->set_color(c);
}

// Walks off distance in steps of d. With 0.05 left and d at 0.02 it moves 0.02, 0.02 and the
// remaining 0.01, so it does not overshoot the chosen length; the next walk frame finds 0 and
// clears IS_WALK.
void GoblinBehaviourScript::walk_frame() {
  if (distance == 0.0f) {
    animator_->set_bool(kIsWalk, false);
  } else if (distance > d) {
    walking(dict);
    distance -= d;
  } else {
    walking(dict, distance);
    distance = 0.0f;
  }
}

void GoblinBehaviourScript::tap() {
  voice_play_immediately();
  if (animator_ != nullptr) animator_->set_trigger(kDownTrigger);
  status = STATUS_LIST::DOWN;
}

// A goblin already down is struck again like a fresh one: each strike counts.
void GoblinBehaviourScript::on_trigger_enter(engine::GameObject& other) {
  if (other.tag() != "thunder") return;
  start_task(voice_play());
  if (animator_ != nullptr) animator_->set_trigger(kDownTrigger);
  if (game_scene != nullptr) game_scene->thunder_hit();
  status = STATUS_LIST::DOWN;
}

float GoblinBehaviourScript::voice_volume(int i) {
  if (i == 4) return 0.25f;
  if (i == 2) return 0.15f;
  return 0.3f;
}

void GoblinBehaviourScript::voice_play_immediately() {
  // A goblin spawned this frame may be tapped before its idle loop took the source.
  if (sound_source == nullptr) sound_source = game_object().get_component<engine::AudioSource>();
  if (voice.empty() || sound_source == nullptr) return;
  const int i = engine().random().range_int(0, static_cast<int>(voice.size()) - 1);
  sound_source->set_clip(voice[static_cast<std::size_t>(i)]);
  sound_source->set_volume(voice_volume(i));
  sound_source->play();
}

engine::Task GoblinBehaviourScript::voice_play() {
  // The random delay spreads out the cries of goblins hit by the same strike.
  co_await engine::wait_seconds(engine().random().range_float(0.0f, kVoiceDelayMax));
  voice_play_immediately();
}

void GoblinBehaviourScript::die() {
  if (game_scene != nullptr && game_scene->tutorial8 == 0 && !game_scene->is_panel && panel_tutorial2 != nullptr) {
    // Makes touch_handling ignore taps while the panel is up, and keeps another goblin's die from
    // opening a second one.
    game_scene->is_panel = true;
    engine::GameObject& panel = engine().instantiate(*panel_tutorial2);
    panel.set_name(panel_tutorial2->name);
    if (engine::GameObject* canvas = engine().find("Canvas")) panel.set_parent(canvas, false);
  }
  if (auto* collider = game_object().get_component<engine::Collider2D>()) collider->set_enabled(false);
  if (game_scene != nullptr) game_scene->enemy_generation(1);
  engine().destroy(game_object());
}

}  // namespace poromina
