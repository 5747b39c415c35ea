#pragma once
// The real game scene, as the app builds it, on the headless backend and a
// virtual clock, with in-memory stores and the scripted link standing in for
// an authenticated server. A returning player by default, with the tutorial
// done, so that touches reach the goblins.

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
#include "platform/engine/ui/Text.h"
#include "platform/prefs/MemoryPrefsStore.h"
#include "serverlink/GameServerScript.h"
#include "session/PersistedKeys.h"
#include "session/SingletonScript.h"

namespace poromina::testing {

struct SceneOptions {
  engine::SystemLanguage language = engine::SystemLanguage::English;
  engine::ScreenSize screen{720, 1280};
  int tutorial1 = 1;
  int tutorial8 = 1;
  int tutorial9 = 1;
  std::int16_t country = 1;
  std::int16_t prefecture = 13;
  std::int16_t lap = 1;
  bool authenticated = true;
  bool keep_spawned_goblins = false;  // else the scene's random goblins are removed after the start
  int unreported_kills = 0;           // kept by an earlier scene; stored only when set
};

class GameSceneRig {
 public:
  explicit GameSceneRig(SceneOptions options = {})
      : backend_(options.screen), engine_({options.language, 1, 60}, backend_, clock_) {
    engine_.trace().capture_in_memory(true);
    engine_.services().prefs = &plain_;
    engine_.services().masked_prefs = &masked_;
    engine_.services().monotonic_clock = &clock_;
    link().reset();
    plain_.set_string(keys::kName, "Taro");
    plain_.set_int(keys::kPrefecture, options.prefecture);
    plain_.set_int(keys::kCountry, options.country);
    plain_.set_int(keys::kTutorial1, options.tutorial1);
    plain_.set_int(keys::kTutorial8, options.tutorial8);
    plain_.set_int(keys::kTutorial9, options.tutorial9);
    masked_.set_int(keys::kUpdateVersion11Flag, 1);  // a player of this version: the stored lap is read as it is
    masked_.set_int(keys::kLap, options.lap);
    if (options.unreported_kills != 0) masked_.set_int(keys::kUnreportedKills, options.unreported_kills);
    app::register_scenes(engine_);
    SingletonScript::Instance(engine_);
    step();  // the server link's start
    if (options.authenticated) session().game_server->cstatus = CONNECTION_STATUS::AUTHENTICATED;
    engine_.load_scene("gamescene");
    step();  // the load happens at the end of this frame
    step();  // the scene's start and first frame step
    if (!options.keep_spawned_goblins) remove_goblins();
    link().reset();
    engine_.trace().clear_captured();
  }

  engine::Engine& engine() { return engine_; }
  engine::VirtualClock& clock() { return clock_; }
  drivers::HeadlessBackend& backend() { return backend_; }
  platform::MemoryPrefsStore& plain() { return plain_; }
  platform::MemoryPrefsStore& masked() { return masked_; }
  static linkwell::scripted::ScriptedLink& link() { return linkwell::scripted::ScriptedLink::instance(); }
  SingletonScript& session() { return SingletonScript::Instance(engine_); }
  GameSceneScript& scene() {
    engine::GameObject* o = engine_.find("GameSceneObject");
    EXPECT_NE(o, nullptr);
    return *o->get_component<GameSceneScript>();
  }

  void step(int frames = 1, double seconds_per_frame = 1.0 / 60.0) {
    for (int i = 0; i < frames; ++i) {
      clock_.advance(seconds_per_frame);
      engine_.step();
    }
  }

  // A goblin of the scene's template that stays where it is put until tapped.
  GoblinBehaviourScript& goblin_at(engine::Vec2 at) {
    engine::GameObject& o = engine_.instantiate(*scene().goblin);
    o.set_name("Goblin");
    o.set_world_position({at.x, at.y, 0.0f});
    auto* g = o.get_component<GoblinBehaviourScript>();
    g->Probability_wait = 100;
    return *g;
  }

  void remove_goblins() {
    for (engine::GameObject* g : engine_.find_all_with_tag("Goblin")) engine_.destroy(*g);
    step();
  }

  engine::Vec2 screen_point(engine::Vec2 world) const {
    return engine_.main_camera()->world_to_screen({world.x, world.y, 0.0f});
  }

  // Touches that begin together in the next frame (of `frame_seconds`), at screen points; they end in the frame after.
  void touch_screen(const std::vector<engine::Vec2>& points, double frame_seconds = 1.0 / 60.0) {
    std::vector<int> fingers;
    for (const engine::Vec2& p : points) {
      fingers.push_back(next_finger_);
      engine_.input().press(next_finger_++, p);
    }
    step(1, frame_seconds);
    for (int f : fingers) engine_.input().release(f);
  }
  void touch_world(const std::vector<engine::Vec2>& points, double frame_seconds = 1.0 / 60.0) {
    std::vector<engine::Vec2> screen;
    for (const engine::Vec2& p : points) screen.push_back(screen_point(p));
    touch_screen(screen, frame_seconds);
  }

  std::vector<engine::Trace::Json> events(std::string_view name) {
    std::vector<engine::Trace::Json> out;
    for (const auto& e : engine_.trace().captured()) {
      if (e["event"] == name) out.push_back(e);
    }
    return out;
  }
  int sounds_of(std::string_view object_name) {
    int n = 0;
    for (const auto& e : events("sound")) n += e["name"] == object_name ? 1 : 0;
    return n;
  }
  std::vector<std::string> sent_hex() {
    std::vector<std::string> out;
    for (const auto& m : link().sent()) out.push_back(engine::Trace::hex(m));
    return out;
  }
  std::string text_at(std::string_view path) {
    engine::GameObject* o = engine_.find(path);
    EXPECT_NE(o, nullptr) << path;
    return o != nullptr ? o->get_component<engine::Text>()->text() : std::string();
  }

 private:
  platform::MemoryPrefsStore plain_;
  platform::MemoryPrefsStore masked_;
  drivers::HeadlessBackend backend_;
  engine::VirtualClock clock_;
  engine::Engine engine_;
  int next_finger_ = 0;
};

}  // namespace poromina::testing
