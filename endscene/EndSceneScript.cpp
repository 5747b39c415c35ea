// Split by concern:
//   EndSceneScript.cpp        creation, scene start, frame step, quit, goblins' return
//   EndSceneScriptStory.cpp   what each accepted tap does, step by step

#include "endscene/EndSceneScript.h"

#include <cassert>
#include <string>

#include "common/Status.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Text.h"
#include "serverlink/GameServerScript.h"
#include "session/SingletonScript.h"

namespace poromina {

void EndSceneScript::awake() {
  engine().set_target_frame_rate(FRAME_RATE);
  instance = &SingletonScript::Instance(engine());
  // The tap guard starts at creation, so taps in the first second are refused.
  time_elapsed_tap = engine().real_time();
}

void EndSceneScript::start() {
  // show_line uses text without a null test, so it must be set before this runs.
  assert(text != nullptr);
  show_line("ポロミナをすべて退治しました！");
  instance->sstatus = SCENE_STATUS::END_SCENE;
}

void EndSceneScript::update() {
  handle_taps();
  fade_in();
  show_hint();
}

// Steps that a tap moves on; not while goblins come back, the panel is
// open, or the lap is being closed.
bool EndSceneScript::waits_for_tap() const {
  return phrase != 17 && phrase != 19 && phrase != kWaitingForPanel && phrase >= 0 && phrase <= 18;
}

void EndSceneScript::show_hint() {
  if (hint == nullptr || text == nullptr) return;
  const bool line_shown = text->text().empty() || text->color().a >= 1.0f;
  const bool on = waits_for_tap() && line_shown && engine().real_time() - time_elapsed_tap > kTapGuardSeconds;
  std::string wanted;
  if (on) wanted = engine().is_japanese() ? "▼ タップしてつづける" : "▼ Tap to go on";
  if (hint->text() != wanted) hint->set_text(std::move(wanted));
}

void EndSceneScript::handle_taps() {
  for (const engine::Touch& touch : engine().input().touches()) {
    if (touch.phase != engine::TouchPhase::Began) continue;
    if (!(engine().real_time() - time_elapsed_tap > kTapGuardSeconds)) continue;
    advance_story();
    // Refreshed after every accepted tap, so a second finger in the same frame is refused.
    time_elapsed_tap = engine().real_time();
  }
}

void EndSceneScript::fade_in() {
  if (text == nullptr) return;
  engine::Color color = text->color();
  if (color.a >= 1.0f) return;
  color.a += kFadeStep;
  text->set_color(color);
}

void EndSceneScript::on_application_quit() { stop_link(); }

void EndSceneScript::stop_link() {
  // Slot 0 is used when there is no session or no game server to ask.
  const int slot = instance != nullptr && instance->game_server != nullptr ? instance->game_server->SERVER_ID : 0;
  SingletonScript::network_stop(slot);
}

engine::Task EndSceneScript::enemy_generation() {
  // The count is read once, so changing goblin_num during the waits does not alter this run.
  const int count = goblin_num;
  for (int index = 0; index < count && goblin != nullptr; ++index) {
    engine::GameObject& copy = engine().instantiate(*goblin);
    copy.set_name(goblin->name);
    const float x = engine().random().range_float(map_x_min, map_x_max);
    // The lower bound is raised by 0.5, which keeps goblins off the bottom edge of the map.
    const float y = engine().random().range_float(map_y_min + 0.5f, map_y_max);
    copy.set_world_position({x, y, 0.0f});
    co_await engine::wait_seconds(kGenerationWaitSeconds);
  }
  // Taps do nothing at 17, so this write is what lets the story continue. It is also reached with
  // a zero count or no goblin template.
  phrase = 18;
}

}  // namespace poromina
