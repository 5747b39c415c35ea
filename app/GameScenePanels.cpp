/*
 * Describes the game scene's pop-up panels and the thunder strike as templates: a name plus a
 * function that fills an empty root object. The panels share one body, then add texts, a behaviour
 * script and buttons whose listeners pass a press to that script. The strike has no buttons; its
 * timeline calls its script by time instead. The build functions capture nothing, so objects made
 * from one template share no state through them.
 */
#include "app/GameScenePanels.h"

#include "app/SceneParts.h"
#include "gamescene/GodScript.h"
#include "gamescene/InformationScript.h"
#include "gamescene/ThunderScript.h"
#include "platform/engine/SpriteRenderer.h"
#include "platform/engine/animation/Timeline.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/physics/CircleCollider2D.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"

namespace poromina::app {
namespace {

constexpr engine::Vec2 kPanelSize{600.0f, 480.0f};
// In the god offer the two texts are centred at y 140 and 20, so at 120 high they meet at y 80
// without overlapping.
constexpr engine::Vec2 kPanelTextSize{540.0f, 120.0f};
constexpr engine::Vec2 kButtonSize{220.0f, 90.0f};

// The strike covers the touched point: the object sits 0.4 below it.
constexpr float kThunderRadius = 0.7f;
// With the object at y 1.0 the circle is centred at 1.4 and, at scale 1, reaches from 0.7 to 2.1.
constexpr engine::Vec2 kThunderColliderOffset{0.0f, 0.4f};
constexpr float kThunderLands = 0.1f;
// Must stay later than kThunderLands, or the strike would be removed before it hits.
constexpr float kThunderOver = 0.6f;
// In front of every goblin (their orders stay below 1000 on the map).
constexpr int kThunderSortingOrder = 2000;

void build_panel_body(engine::GameObject& root) {
  auto& rect = root.add_component<engine::RectTransform>();
  rect.set_size(kPanelSize);
  rect.set_raycast_target(true);
  root.add_component<engine::Image>("panel");
}

}  // namespace

engine::Template placeholder_panel(std::string name) {
  return {std::move(name), [](engine::GameObject& root) { build_panel_body(root); }};
}

engine::Template information_panel() {
  return {"PanelInformation", [](engine::GameObject& root) {
            build_panel_body(root);
            make_text(root, "Text", {0.0f, 60.0f}, {540.0f, 300.0f}, "", 28).set_role(engine::TextRole::Body);
            // The listener outlives this function, but its reference is to the component on the
            // root, not to a local, so it holds as long as that component does.
            auto& script = root.add_component<InformationScript>();
            make_button(root, "Button", {0.0f, -170.0f}, kButtonSize, "OK").add_listener([&script] {
              script.on_click();
            });
          }};
}

engine::Template god_offer_panel() {
  return {"PanelGod", [](engine::GameObject& root) {
            build_panel_body(root);
            make_text(root, "Text1", {0.0f, 140.0f}, kPanelTextSize, "動画広告を見ると、神ゲージを満タンにできます。", 28).set_role(engine::TextRole::Body);
            make_text(root, "Text2", {0.0f, 20.0f}, kPanelTextSize, "神ゲージを満タンにしますか？", 28).set_role(engine::TextRole::Body);
            auto& script = root.add_component<GodScript>();
            // At x -130 and 130, buttons 220 wide leave a gap of 40 between them.
            make_button(root, "ButtonYes", {-130.0f, -150.0f}, kButtonSize, "はい").add_listener([&script] {
              script.on_yes();
            });
            make_button(root, "ButtonNo", {130.0f, -150.0f}, kButtonSize, "いいえ").add_listener([&script] {
              script.on_no();
            });
          }};
}

engine::Template thunder_template() {
  return {"Thunder", [](engine::GameObject& root) {
            root.set_tag("thunder");
            root.add_component<engine::SpriteRenderer>("thunder").set_sorting_order(kThunderSortingOrder);
            root.add_component<engine::AudioSource>().set_clip(engine::AudioClip{"thunder_hit", 0.8f});
            auto& collider = root.add_component<engine::CircleCollider2D>(kThunderRadius);
            collider.set_trigger(true);
            collider.set_offset(kThunderColliderOffset);
            root.add_component<ThunderScript>();
            auto& timeline = root.add_component<engine::Timeline>();
            // The script is looked up when the cue fires; without one the cue does nothing.
            timeline.add_cue(kThunderLands, "attack_hit", [](engine::GameObject& o) {
              if (auto* t = o.get_component<ThunderScript>()) t->attack_hit();
            });
            timeline.add_cue(kThunderOver, "destroy_thunder", [](engine::GameObject& o) {
              if (auto* t = o.get_component<ThunderScript>()) t->destroy_thunder();
            });
          }};
}

}  // namespace poromina::app
