#pragma once
// A game scene cut down to what a goblin touches: "Canvas", and on
// "GameSceneObject" a controller that only counts the goblin's calls.

#include <memory>
#include <string>

#include "app/GoblinTemplate.h"
#include "gamescene/GameSceneScript.h"
#include "gamescene/GoblinBehaviourScript.h"
#include "platform/engine/ui/Canvas.h"
#include "tests/support/EngineFixture.h"

namespace poromina::testing {

class CountingGameScene : public GameSceneScript {
 public:
  void awake() override {}
  void start() override {}
  void update() override {}
  void enemy_generation(int num) override { spawned += num; }
  void thunder_hit() override { ++thunder_hits; }

  int spawned = 0;
  int thunder_hits = 0;
};

class GoblinRig : public EngineFixture {
 protected:
  GoblinRig() {
    engine.create_object("Canvas").add_component<engine::Canvas>();
    scene = &engine.create_object("GameSceneObject").add_component<CountingGameScene>();
    scene->map_x_min = -3.0f;
    scene->map_x_max = 3.0f;
    scene->map_y_min = -4.0f;
    scene->map_y_max = 2.0f;
    scene->tutorial8 = 1;
    goblin_template = app::make_goblin_template(&panel_tutorial2);
  }

  // A goblin at `at` that stays idle unless a test walks it.
  GoblinBehaviourScript& goblin(engine::Vec3 at, int probability_wait = 100) {
    engine::GameObject& o = engine.instantiate(goblin_template);
    o.set_local_position(at);
    auto* g = o.get_component<GoblinBehaviourScript>();
    g->Probability_wait = probability_wait;
    return *g;
  }

  engine::Template panel_tutorial2{"PanelTutorial2", nullptr};
  engine::Template goblin_template;
  CountingGameScene* scene = nullptr;
};

}  // namespace poromina::testing
