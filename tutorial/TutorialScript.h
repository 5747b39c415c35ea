#pragma once
// One panel of the tutorial shown to a first-time player on the game scene's
// "Canvas": the welcome panel, the tour of the screen after the first kill,
// and the god-mode explanation. Its button hands over to the next panel or
// ends the entry, storing that entry's flag and releasing the game scene.

#include <cstdint>

#include "platform/engine/Component.h"

namespace poromina {

namespace engine {
struct Template;
}

class GameSceneScript;
class SingletonScript;

class TutorialScript : public engine::Component {
 public:
  // Panels 1, 2 and 9 ignore a press this soon after they appear.
  static constexpr float kGuardSeconds = 1.0f;
  static constexpr std::int16_t kJapan = 1;

  SingletonScript* instance = nullptr;
  GameSceneScript* game_scene = nullptr;
  // The panels that may follow this one; templates owned by the scene.
  const engine::Template* panel_tutorial3 = nullptr;
  const engine::Template* panel_tutorial4 = nullptr;
  const engine::Template* panel_tutorial5 = nullptr;
  const engine::Template* panel_tutorial6 = nullptr;
  const engine::Template* panel_tutorial6_2 = nullptr;
  const engine::Template* panel_tutorial7 = nullptr;
  const engine::Template* panel_tutorial8 = nullptr;
  const engine::Template* panel_tutorial6_en = nullptr;
  const engine::Template* panel_tutorial6_2_en = nullptr;
  float time_elapsed_tap = 0.0f;

  void awake() override;
  void start() override;  // panel start

  // Button handlers: panel N calls tutorialN_finished.
  void tutorial1_finished();
  void tutorial2_finished();
  void tutorial3_finished();
  void tutorial4_finished();
  void tutorial5_finished();
  void tutorial6_finished();
  void tutorial6_2_finished();
  void tutorial7_finished();
  void tutorial8_finished();
  void tutorial9_finished();

 private:
  void find_session_and_scene();
  void set_english_texts();
  bool guard_passed() const;
  bool taking_presses() const;
  bool in_japan() const;
  // A copy of the template, named as it, under "Canvas"; then this panel goes.
  void hand_over(const engine::Template* next);
  void finish_tour();
  void store_flag(const char* key);
  void release_game_scene();
  void close();

  // A panel that has handed over or closed takes no second press before it goes.
  bool closing_ = false;
};

}  // namespace poromina
