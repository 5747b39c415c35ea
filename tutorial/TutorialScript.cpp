#include "tutorial/TutorialScript.h"

#include "common/SoundScript.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/PrefsStore.h"
#include "session/PersistedKeys.h"
#include "session/SingletonScript.h"
#include "startscene/PanelText.h"
#include "tutorial/TutorialTexts.h"

namespace poromina {
namespace {

constexpr const char* kPageTurnSound = "DecisionSound2Object";
constexpr const char* kCloseSound = "MenuOutSoundObject";

}  // namespace

void TutorialScript::awake() {
  // A press may come before the panel's start, in the frame it was opened:
  // it needs the country, and a guarded one falls inside the guard.
  find_session_and_scene();
  time_elapsed_tap = engine().real_time();
}

void TutorialScript::start() {
  find_session_and_scene();
  if (game_scene != nullptr) game_scene->is_panel = true;
  // At start, not at creation: only then does the copy carry its template's name.
  if (!engine().is_japanese()) set_english_texts();
  time_elapsed_tap = engine().real_time();
}

void TutorialScript::find_session_and_scene() {
  instance = &SingletonScript::Instance(engine());
  engine::GameObject* scene = engine().find("GameSceneObject");
  game_scene = scene != nullptr ? scene->get_component<GameSceneScript>() : nullptr;
}

void TutorialScript::set_english_texts() {
  const std::optional<TutorialEnglish> english = tutorial_english(game_object().name());
  if (!english) return;
  set_child_text(game_object(), "Text", std::string(english->text));
  if (english->button) set_child_text(game_object(), "Button/Text", std::string(*english->button));
}

bool TutorialScript::guard_passed() const { return engine().real_time() - time_elapsed_tap >= kGuardSeconds; }

bool TutorialScript::taking_presses() const { return !closing_; }

bool TutorialScript::in_japan() const { return instance != nullptr && instance->country == kJapan; }

void TutorialScript::tutorial1_finished() {
  if (!taking_presses() || !guard_passed()) return;
  SoundScript::play_named(engine(), kCloseSound);
  store_flag(keys::kTutorial1);  // the game scene's copy stays until its next start
  release_game_scene();
  close();
}

void TutorialScript::tutorial2_finished() {
  if (!taking_presses() || !guard_passed()) return;
  SoundScript::play_named(engine(), kPageTurnSound);
  hand_over(panel_tutorial3);
}

void TutorialScript::tutorial3_finished() {
  if (!taking_presses()) return;
  SoundScript::play_named(engine(), kPageTurnSound);
  hand_over(panel_tutorial4);
}

void TutorialScript::tutorial4_finished() {
  if (!taking_presses()) return;
  SoundScript::play_named(engine(), kPageTurnSound);
  hand_over(panel_tutorial5);
}

void TutorialScript::tutorial5_finished() {
  if (!taking_presses()) return;
  SoundScript::play_named(engine(), kPageTurnSound);
  hand_over(in_japan() ? panel_tutorial6 : panel_tutorial6_en);
}

void TutorialScript::tutorial6_finished() {
  if (!taking_presses()) return;
  SoundScript::play_named(engine(), kPageTurnSound);
  hand_over(in_japan() ? panel_tutorial6_2 : panel_tutorial6_2_en);
}

void TutorialScript::tutorial6_2_finished() {
  if (!taking_presses()) return;
  SoundScript::play_named(engine(), kPageTurnSound);
  // Outside Japan there is no prefecture ranking to show, nor its panels.
  if (in_japan()) {
    hand_over(panel_tutorial7);
    return;
  }
  finish_tour();
  close();
}

void TutorialScript::tutorial7_finished() {
  if (!taking_presses()) return;
  SoundScript::play_named(engine(), kPageTurnSound);
  hand_over(panel_tutorial8);
}

void TutorialScript::tutorial8_finished() {
  if (!taking_presses()) return;
  SoundScript::play_named(engine(), kCloseSound);
  finish_tour();
  close();
}

void TutorialScript::tutorial9_finished() {
  if (!taking_presses() || !guard_passed()) return;
  SoundScript::play_named(engine(), kCloseSound);
  if (game_scene != nullptr) game_scene->tutorial9 = 1;
  store_flag(keys::kTutorial9);
  release_game_scene();
  // With the flag now set this begins the change into god mode.
  if (game_scene != nullptr) game_scene->god_start();
  close();
}

void TutorialScript::hand_over(const engine::Template* next) {
  if (next == nullptr) {
    // A panel with nothing wired after it must not leave the game scene locked.
    release_game_scene();
    close();
    return;
  }
  engine::GameObject& copy = engine().instantiate(*next);
  copy.set_name(next->name);
  copy.set_parent(engine().find("Canvas"), false);
  // is_panel stays set: the next panel sets it again when it starts.
  close();
}

void TutorialScript::finish_tour() {
  if (game_scene != nullptr) game_scene->tutorial8 = 1;
  store_flag(keys::kTutorial8);
  release_game_scene();
}

void TutorialScript::store_flag(const char* key) {
  if (platform::PrefsStore* prefs = engine().services().prefs) prefs->set_int(key, 1);
}

void TutorialScript::release_game_scene() {
  if (game_scene != nullptr) game_scene->is_panel = false;
}

void TutorialScript::close() {
  closing_ = true;
  engine().destroy(game_object());
}

}  // namespace poromina
