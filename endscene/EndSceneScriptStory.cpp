/*
 * Moves the end-of-lap story on by one step per call, with phrase holding the position. Steps that
 * only show a line come from a table; the others have side effects and sit in a switch. Two steps
 * wait for a write from elsewhere: 99 until the panel sets 11 or 13, and 17 until enemy_generation
 * sets 18.
 */
#include <array>
#include <string_view>

#include "endscene/EndSceneScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Text.h"
#include "platform/prefs/PrefsStore.h"
#include "session/PersistedKeys.h"
#include "session/SingletonScript.h"

namespace poromina {
namespace {

// The steps that only show a new line, fading in from clear.
struct StoryLine {
  int phrase;
  std::string_view line;
  int next;
};

// Yes runs 11, 12, 15 and no runs 13, 14, 15, so both branches meet again. The table is searched
// before the switch, so a row for 10, 16, 18 or 19 would hide that case.
constexpr std::array<StoryLine, 15> kStoryLines{{
    {0, "みなさまのタップのおかげです！", 1},
    {1, "もうゴブリンはいません。", 2},
    {2, "この星に平和がおとずれました。", 3},
    {3, "。。。", 4},
    {4, "。。。。。", 5},
    {5, "どこからか声が聞こえる", 6},
    {6, "（クックック）", 7},
    {7, "（我は神）", 8},
    {8, "（全てのものを支配する存在）", 9},
    {9, "（おぬしに力を与えよう）", 10},
    {11, "（神の力は、死を与えることもあれば）", 12},
    {12, "（生を与えることもある）", 15},
    {13, "（神の力無くば）", 14},
    {14, "（ゴブリンの増殖は止められまい）", 15},
    {15, "。。。え！？", 16},
}};

const StoryLine* story_line(int phrase) {
  for (const StoryLine& s : kStoryLines) {
    if (s.phrase == phrase) return &s;
  }
  return nullptr;
}

}  // namespace

void EndSceneScript::advance_story() {
  if (const StoryLine* s = story_line(phrase)) {
    show_line(s->line);
    phrase = s->next;
    return;
  }
  switch (phrase) {
    case 10:
      set_text_keeping_alpha("");
      open_panel();
      phrase = kWaitingForPanel;
      return;
    case 16:
      set_text_keeping_alpha("");
      // Set before the task is started: if the task ran to its end inside start_task, writing 17
      // afterwards would overwrite its 18 and the story would stop.
      phrase = 17;
      start_task(enemy_generation());
      return;
    case 18:
      remove_goblins();
      // This line does not fade in from clear; it appears at whatever alpha the previous line had
      // reached.
      set_text_keeping_alpha("うわああああああああ！！");
      phrase = 19;
      return;
    case 19:
      // Repeated by further taps until the link reports the disconnection.
      set_text_keeping_alpha("");
      finish_lap();
      return;
    default:
      return;  // 17: the goblins are still coming; 99: waiting for the panel
  }
}

void EndSceneScript::show_line(std::string_view line) {
  set_text_keeping_alpha(line);
  engine::Color color = text->color();
  color.a = 0.0f;
  text->set_color(color);
}

void EndSceneScript::set_text_keeping_alpha(std::string_view line) { text->set_text(std::string(line)); }

void EndSceneScript::open_panel() {
  if (panel_end == nullptr) return;
  engine::GameObject& copy = engine().instantiate(*panel_end);
  copy.set_name(panel_end->name);
  copy.set_parent(engine().find("Canvas"), false);
}

void EndSceneScript::remove_goblins() {
  for (engine::GameObject* g : engine().find_all_with_tag("Goblin")) engine().destroy(*g);
}

void EndSceneScript::finish_lap() {
  // The lap is stored before the link is stopped, because the disconnection leads out of this
  // scene. Without a masked store only the link is stopped.
  if (platform::PrefsStore* masked = engine().services().masked_prefs) {
    masked->set_int(keys::kLap, instance->current_lap);
  }
  stop_link();
}

}  // namespace poromina
