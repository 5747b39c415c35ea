// The end scene: its controller, the story line, the yes/no panel template
// and the returning goblin. The story is Japanese on every phone.

#include <memory>

#include "app/SceneParts.h"
#include "app/Scenes.h"
#include "app/TemplateHolder.h"
#include "endscene/EndPanelScript.h"
#include "endscene/EndSceneScript.h"
#include "app/GameSceneValues.h"
#include "platform/engine/SpriteRenderer.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/ui/RectTransform.h"

namespace poromina::app {
namespace {

namespace game_values = game_scene_values;

constexpr int kFrameRate = game_values::kFrameRate;
constexpr int kReturningGoblins = 30;
constexpr int kBackgroundOrder = -100;

constexpr engine::Vec2 kPanelSize{600.0f, 420.0f};
constexpr engine::Vec2 kButtonSize{220.0f, 90.0f};

engine::Template end_panel() {
  return {"PanelEnd", [](engine::GameObject& root) {
            root.add_component<engine::RectTransform>().set_size(kPanelSize);
            root.get_component<engine::RectTransform>()->set_raycast_target(true);
            root.add_component<engine::Image>("panel");
            make_text(root, "Text", {0.0f, 70.0f}, {540.0f, 200.0f}, "神の力を受け取りますか？", 34).set_role(engine::TextRole::Body);
            auto& script = root.add_component<EndPanelScript>();
            make_button(root, "ButtonYes", {-140.0f, -120.0f}, kButtonSize, "はい").add_listener([&script] {
              script.on_yes();
            });
            make_button(root, "ButtonNo", {140.0f, -120.0f}, kButtonSize, "いいえ").add_listener([&script] {
              script.on_no();
            });
          }};
}

// Only the look of a goblin: nothing here reacts to taps, and the game
// scene's behaviour would look for a "GameSceneObject" this scene lacks.
engine::Template returning_goblin() {
  auto idle = std::make_shared<engine::AnimatorController>();
  idle->add_state("Base Layer.Goblin_idle", engine::AnimationClip{"Goblin_idle", 1.0f, true, {}});
  return {"Goblin", [idle](engine::GameObject& root) {
            root.set_tag("Goblin");
            root.add_component<engine::SpriteRenderer>("goblin");
            root.add_component<engine::Animator>(idle);
          }};
}

}  // namespace

void build_end_scene(engine::Engine& engine) {
  make_main_camera(engine);
  engine::GameObject& canvas = make_canvas(engine);
  engine.create_object("Background").add_component<engine::SpriteRenderer>("map").set_sorting_order(kBackgroundOrder);

  engine::GameObject& controller = engine.create_object("EndSceneObject");
  auto& holder = controller.add_component<TemplateHolder>();
  auto& script = controller.add_component<EndSceneScript>();
  script.FRAME_RATE = kFrameRate;
  // The goblins come back on the game scene's ground.
  script.map_x_min = game_values::kMapXMin;
  script.map_x_max = game_values::kMapXMax;
  script.map_y_min = game_values::kMapYMin;
  script.map_y_max = game_values::kMapYMax;
  script.goblin_num = kReturningGoblins;
  script.panel_end = &holder.keep(end_panel());
  script.goblin = &holder.keep(returning_goblin());
  // A dark band under the story, so its white lines read on the light grass.
  make_image(canvas, "TextBack", {0.0f, -25.0f}, {700.0f, 240.0f}, "chat_panel");
  script.text = &make_text(canvas, "Text", {0.0f, 0.0f}, {640.0f, 160.0f}, "", 36);
  script.text->set_color({1.0f, 1.0f, 1.0f, 1.0f});
  script.text->set_role(engine::TextRole::Body);
  script.hint = &make_text(canvas, "TextHint", {0.0f, -112.0f}, {640.0f, 44.0f}, "", 26);
  script.hint->set_color({1.0f, 0.93f, 0.6f, 1.0f});
  script.phrase = 0;
}

}  // namespace poromina::app
