#pragma once
// The real game scene on the headless backend and a virtual clock, with
// in-memory stores and the scripted link standing in for an authenticated
// server, for a player whose tutorial flags the test chooses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Scenes.h"
#include "gamescene/GameSceneScript.h"
#include "gamescene/GoblinBehaviourScript.h"
#include "linkwell/scripted/ScriptedLink.h"
#include "platform/drivers/headless/HeadlessBackend.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Text.h"
#include "platform/prefs/MemoryPrefsStore.h"
#include "serverlink/GameServerScript.h"
#include "session/PersistedKeys.h"
#include "session/SingletonScript.h"

namespace poromina::testing {

struct TutorialPlayer {
  engine::SystemLanguage language = engine::SystemLanguage::Japanese;
  std::int16_t country = 1;
  int tutorial1 = 1;
  int tutorial8 = 0;
  int tutorial9 = 0;
};

class TutorialRig {
 public:
  explicit TutorialRig(TutorialPlayer player = {}) : engine_({player.language, 1, 60}, backend_, clock_) {
    engine_.trace().capture_in_memory(true);
    engine_.services().prefs = &plain;
    engine_.services().masked_prefs = &masked;
    engine_.services().monotonic_clock = &clock_;
    link().reset();
    plain.set_string(keys::kName, "Taro");
    plain.set_int(keys::kPrefecture, player.country == 1 ? 13 : 48);
    plain.set_int(keys::kCountry, player.country);
    plain.set_int(keys::kTutorial1, player.tutorial1);
    plain.set_int(keys::kTutorial8, player.tutorial8);
    plain.set_int(keys::kTutorial9, player.tutorial9);
    masked.set_int(keys::kUpdateVersion11Flag, 1);
    masked.set_int(keys::kLap, 1);
    app::register_scenes(engine_);
    SingletonScript::Instance(engine_);
    step();  // the server link's start
    session().game_server->cstatus = CONNECTION_STATUS::AUTHENTICATED;
    start_game_scene();
  }

  // Loads the game scene again, as after a reconnection; the scene's own goblins are removed.
  void start_game_scene() {
    engine_.load_scene("gamescene");
    step();  // the load happens at the end of this frame
    step();  // the scene's start and first frame step
    for (engine::GameObject* g : engine_.find_all_with_tag("Goblin")) engine_.destroy(*g);
    step();
    engine_.trace().clear_captured();
  }

  engine::Engine& engine() { return engine_; }
  engine::VirtualClock& clock() { return clock_; }
  static linkwell::scripted::ScriptedLink& link() { return linkwell::scripted::ScriptedLink::instance(); }
  SingletonScript& session() { return SingletonScript::Instance(engine_); }
  GameSceneScript& scene() {
    engine::GameObject* o = engine_.find("GameSceneObject");
    EXPECT_NE(o, nullptr);
    return *o->get_component<GameSceneScript>();
  }

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock_.advance(1.0 / 60.0);
      engine_.step();
    }
  }
  void wait(double seconds) {
    clock_.advance(seconds);
    step();
  }

  // A goblin of the scene's template that stays where it is put.
  GoblinBehaviourScript& goblin_at(engine::Vec2 at) {
    engine::GameObject& o = engine_.instantiate(*scene().goblin);
    o.set_name("Goblin");
    o.set_world_position({at.x, at.y, 0.0f});
    auto* g = o.get_component<GoblinBehaviourScript>();
    g->Probability_wait = 100;
    step();
    return *g;
  }
  // A touch on the goblin's place, then the frames of its fall until it is replaced.
  void kill_goblin_at(engine::Vec2 at) {
    goblin_at(at);
    clock_.advance(0.5);  // past the tap cool-down
    engine_.input().press(7, engine_.main_camera()->world_to_screen({at.x, at.y, 0.0f}));
    step();
    engine_.input().release(7);
    step(150);  // the fall, then die()
  }

  // The tutorial panels under "Canvas", by name.
  std::vector<std::string> panels() {
    std::vector<std::string> out;
    engine::GameObject* canvas = engine_.find("Canvas");
    for (std::size_t i = 0; canvas != nullptr && i < canvas->child_count(); ++i) {
      const engine::GameObject& c = canvas->child(i);
      if (c.name().starts_with("PanelTutorial") && !c.pending_destroy()) out.push_back(c.name());
    }
    return out;
  }
  std::string open_panel() {
    const auto open = panels();
    return open.size() == 1 ? open.front() : std::string("(") + std::to_string(open.size()) + " panels)";
  }
  // Presses the open panel's button; false when there is no single panel to press.
  bool press() {
    const auto open = panels();
    if (open.size() != 1) return false;
    engine::GameObject* b = engine_.find("Canvas/" + open.front() + "/Button");
    if (b == nullptr || !b->get_component<engine::Button>()->click()) return false;
    step();
    return true;
  }
  std::string panel_text(const std::string& child) {
    engine::GameObject* o = engine_.find("Canvas/" + open_panel() + "/" + child);
    return o != nullptr ? o->get_component<engine::Text>()->text() : std::string("(none)");
  }
  int sounds_of(std::string_view object_name) {
    int n = 0;
    for (const auto& e : engine_.trace().captured()) n += e["event"] == "sound" && e["name"] == object_name ? 1 : 0;
    return n;
  }

  platform::MemoryPrefsStore plain;
  platform::MemoryPrefsStore masked;

 private:
  drivers::HeadlessBackend backend_{{720, 1280}};
  engine::VirtualClock clock_;
  engine::Engine engine_;
};

}  // namespace poromina::testing
