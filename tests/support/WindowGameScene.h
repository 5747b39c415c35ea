#pragma once
// The game scene as the app builds it, on any backend, with exactly the
// number of goblins asked for, run on a virtual clock until every goblin has
// started. The window's benchmark and picture tests draw it; the game
// scene's benchmark steps it headless.

#include <cstddef>
#include <string_view>

#include "app/Scenes.h"
#include "gamescene/GameSceneScript.h"
#include "platform/drivers/sdl/SdlBackend.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/MemoryPrefsStore.h"
#include "session/PersistedKeys.h"
#include "session/SingletonScript.h"

namespace poromina::testing {

class WindowGameScene {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  WindowGameScene(engine::Backend& backend, int goblins,
                  engine::SystemLanguage language = engine::SystemLanguage::Japanese)
      : engine_({language, 1, 60}, backend, clock_) {
    if (auto* window = dynamic_cast<drivers::SdlBackend*>(&backend)) window->attach(engine_);
    engine_.services().prefs = &plain_;
    engine_.services().masked_prefs = &masked_;
    engine_.services().monotonic_clock = &clock_;
    plain_.set_string(keys::kName, "Bench");
    plain_.set_int(keys::kPrefecture, 13);
    plain_.set_int(keys::kCountry, 1);
    for (const char* key : {keys::kTutorial1, keys::kTutorial8, keys::kTutorial9}) plain_.set_int(key, 1);
    app::register_scenes(engine_);
    SingletonScript::Instance(engine_);
    step();
    engine_.load_scene("gamescene");
    step(2);
    for (engine::GameObject* g : engine_.find_all_with_tag("Goblin")) engine_.destroy(*g);
    step();
    controller().enemy_generation(goblins);
    step(120);
  }

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock_.advance(kFrame);
      engine_.step();
    }
  }
  std::size_t goblins() const { return engine_.find_all_with_tag("Goblin").size(); }
  // The information panel, open over the scene until it is closed.
  void open_information(std::string_view message) { controller().information(message); }
  engine::Engine& engine() { return engine_; }

 private:
  GameSceneScript& controller() { return *engine_.find("GameSceneObject")->get_component<GameSceneScript>(); }

  platform::MemoryPrefsStore plain_;
  platform::MemoryPrefsStore masked_;
  engine::VirtualClock clock_;
  engine::Engine engine_;
};

}  // namespace poromina::testing
