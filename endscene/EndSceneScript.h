#pragma once
// The end scene's controller on "EndSceneObject": the end-of-lap story, one
// line per tap, the yes/no panel, the goblins' return, and the way back into
// play. At the last step it stores the new lap and stops the link; the server
// link's D_CONNECTED then loads the start scene, which connects again.

#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Task.h"

namespace poromina {

namespace engine {
class Text;
struct Template;
}  // namespace engine

class SingletonScript;

class EndSceneScript : public engine::Component {
 public:
  // A tap is taken only when more than this has passed since the last one taken.
  static constexpr float kTapGuardSeconds = 1.0f;
  // Per frame, so a line fades in over about 100 frames.
  static constexpr float kFadeStep = 0.01f;
  static constexpr float kGenerationWaitSeconds = 0.005f;
  static constexpr int kWaitingForPanel = 99;

  SingletonScript* instance = nullptr;
  int FRAME_RATE = 60;
  float map_x_max = 0.0f;
  float map_x_min = 0.0f;
  float map_y_max = 0.0f;
  float map_y_min = 0.0f;
  const engine::Template* panel_end = nullptr;  // owned by the scene; carries EndPanelScript
  int goblin_num = 0;
  const engine::Template* goblin = nullptr;  // owned by the scene; tagged "Goblin"
  engine::Text* text = nullptr;
  // Under the story: says a tap goes on while the story waits for one, so
  // an empty story line (after the panel's answer) is not a dead end.
  engine::Text* hint = nullptr;
  int phrase = 0;
  float time_elapsed_tap = 0.0f;

  void awake() override;   // creation
  void start() override;   // scene start
  void update() override;  // taps, then the fade
  void on_application_quit() override;

  // Brings goblin_num goblins back, one a frame, then lets the story go on.
  engine::Task enemy_generation();

 private:
  void handle_taps();
  void fade_in();
  void show_hint();
  bool waits_for_tap() const;
  // The action of one accepted tap for the current phrase.
  void advance_story();
  void show_line(std::string_view line);  // a new line fades in from clear
  void set_text_keeping_alpha(std::string_view line);
  void open_panel();
  void remove_goblins();
  void finish_lap();
  void stop_link();
};

}  // namespace poromina
