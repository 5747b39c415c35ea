/*
 * Works in two stages: the animator controller and the voice clips are made once with the
 * template, and the template's function then puts them on a root together with the sprite,
 * collider and script. Parameters named by GoblinBehaviourScript move the animator between idle,
 * walk and fall, and the end of the fall calls back into that script.
 */
#include "app/GoblinTemplate.h"

#include <memory>
#include <string>

#include "gamescene/GoblinBehaviourScript.h"
#include "platform/engine/SpriteRenderer.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/physics/BoxCollider2D.h"

namespace poromina::app {

namespace {

constexpr const char* kFallState = "Base Layer.Goblin_down";
constexpr engine::Vec2 kColliderSize{0.8f, 0.9f};  // covers the sprite
constexpr int kVoiceCount = 5;

// Idle and walk loop; the fall plays once and its end removes the goblin.
std::shared_ptr<const engine::AnimatorController> goblin_controller(float fall_seconds) {
  using Script = GoblinBehaviourScript;
  auto c = std::make_shared<engine::AnimatorController>();
  // Parameters and states come first because the transitions below refer to them by the numbers
  // these calls return.
  const int is_walk = c->add_bool(Script::kIsWalk);
  const int down = c->add_trigger(Script::kDownTrigger);
  const int idle = c->add_state(Script::kIdleState, engine::AnimationClip{"Goblin_idle", 1.0f, true, {}});
  const int walk = c->add_state(Script::kWalkState, engine::AnimationClip{"Goblin_walk", 0.6f, true, {}});
  // The event time and the clip length both come from fall_seconds, so with 1.5 die() is due just
  // as the clip ends. An event set past the end of a clip that does not loop might not fire,
  // leaving the goblin in place.
  engine::AnimationEvent end_of_fall{fall_seconds, [](engine::GameObject& o) {
                                       if (auto* goblin = o.get_component<Script>()) goblin->die();
                                     }};
  const int fall = c->add_state(kFallState, engine::AnimationClip{"Goblin_down", fall_seconds, false, {end_of_fall}});
  c->add_transition({idle, walk, {{is_walk, true}}});
  c->add_transition({walk, idle, {{is_walk, false}}});
  // A goblin can fall from idle or walk, and no transition leads out of the fall, so it cannot get
  // up again.
  c->add_transition({idle, fall, {{down, true}}});
  c->add_transition({walk, fall, {{down, true}}});
  return c;
}

std::vector<engine::AudioClip> goblin_voices() {
  std::vector<engine::AudioClip> clips;
  // Clip numbers start at 1, so the names run from goblin_cry_1 to goblin_cry_5.
  for (int i = 0; i < kVoiceCount; ++i) clips.push_back(engine::AudioClip{"goblin_cry_" + std::to_string(i + 1), 0.6f});
  return clips;
}

}  // namespace

engine::Template make_goblin_template(const engine::Template* panel_tutorial2, GoblinValues values) {
  std::shared_ptr<const engine::AnimatorController> controller = goblin_controller(values.fall_seconds);
  std::vector<engine::AudioClip> voices = goblin_voices();
  // Captures by value because the function can run after this call has returned. The controller is
  // shared through its pointer, but panel_tutorial2 is a plain pointer, so that template must
  // outlive this one.
  return engine::Template{"Goblin", [=](engine::GameObject& root) {
                            root.set_tag("Goblin");
                            root.add_component<engine::SpriteRenderer>("goblin");
                            root.add_component<engine::BoxCollider2D>(kColliderSize);
                            root.add_component<engine::AudioSource>();
                            root.add_component<engine::Animator>(controller);
                            auto& goblin = root.add_component<GoblinBehaviourScript>();
                            goblin.panel_tutorial2 = panel_tutorial2;
                            goblin.speed = values.speed;
                            goblin.Probability_wait = values.probability_wait;
                            goblin.voice = voices;
                          }};
}

}  // namespace poromina::app
