/*
 * Measures the arrow and its target on the screen, then moves the parent vertically and the arrow
 * sideways by the gap. Nothing moves if a needed object, rectangle or height is missing.
 */
#include "tutorial/TutorialArrowScript.h"

#include "platform/engine/Engine.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/UiShape.h"

namespace poromina {

void TutorialArrowScript::start() {
  const engine::GameObject* aimed = engine().find(target);
  const auto* to = aimed != nullptr ? aimed->get_component<engine::RectTransform>() : nullptr;
  const auto* own = game_object().get_component<engine::RectTransform>();
  engine::GameObject* panel = game_object().parent();
  if (to == nullptr || own == nullptr || panel == nullptr || own->size().y == 0.0f) return;
  const engine::Vec2 size = own->screen_size();
  // Turns screen gaps into local units: 50 units drawn 100 pixels high give 2, so a 30-pixel gap
  // moves 15 units.
  const float pixels_per_unit = size.y / own->size().y;
  if (pixels_per_unit <= 0.0f) return;
  const engine::ScreenRect r = engine::screen_rect_of(*to);
  const engine::Vec2 wanted{r.x + r.width * aim.x, r.y + r.height * aim.y};
  const engine::Vec2 centre = own->screen_center();
  // Centred at y 300 and 40 pixels high, the tip is at 320 or 280.
  const engine::Vec2 tip{centre.x, centre.y + (points_up ? size.y : -size.y) / 2.0f};
  engine::Vec3 p = panel->local_position();
  p.y += (wanted.y - tip.y) / pixels_per_unit;
  panel->set_local_position(p);
  engine::Vec3 a = game_object().local_position();
  a.x += (wanted.x - tip.x) / pixels_per_unit;
  game_object().set_local_position(a);
}

}  // namespace poromina
