/*
 * Turns touches, wheel turns and typed text into actions on UI controls. A touch that begins is
 * stored as a press with the paths of the control and the scroll view under it; moving may turn it
 * into a drag, and lifting it without a drag works the control if the finger is still on the same
 * one. Presses, the focused field and the open dropdown are kept as paths and looked up at each
 * use, so an object that has gone is noticed as a null result. Typing goes to the field that
 * focus() chose last.
 */
#include "platform/engine/ui/UiPointer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Dropdown.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/ScrollView.h"
#include "platform/engine/ui/UiShape.h"

namespace poromina::engine {
namespace {

// A finger that moves further than this is dragging, not tapping.
constexpr float kDragThresholdPixels = 12.0f;
// A wheel turn holds its view this long: the log's pull to the bottom
// waits so the player can read what the wheel brought up.
constexpr float kWheelHoldSeconds = 1.5f;

std::vector<GameObject*> roots_in_drawing_order(const Engine& engine) {
  // Sorts a copy. The sort is stable, so roots of equal canvas order keep the engine's order.
  std::vector<GameObject*> roots = engine.roots();
  std::stable_sort(roots.begin(), roots.end(),
                   [](const GameObject* l, const GameObject* r) { return canvas_order_of(*l) < canvas_order_of(*r); });
  return roots;
}

// The view shows at the point: inside its rectangle and what clips it, and
// not masked away by a clear picture of its own.
bool view_shows_at(const GameObject& object, Vec2 point) {
  const auto* rect = object.get_component<RectTransform>();
  if (rect == nullptr) return false;
  if (const auto* mask = object.get_component<Image>(); mask != nullptr && mask->color().a <= 0.0f) return false;
  const DrawShape shape = ui_shape(object);
  const ScreenRect r = shape.clipped ? intersect(screen_rect_of(*rect), shape.clip) : screen_rect_of(*rect);
  return rect_contains(r, point);
}

// The last pointer target and the last shown scroll view at a point, in
// drawing order.
struct PointWalk {
  Vec2 point{};
  // Numbers the active objects as they are visited, on through all roots, so a higher number is
  // drawn later. The -1 values below mean nothing was found.
  int order = 0;
  GameObject* hit = nullptr;
  int hit_order = -1;
  GameObject* view = nullptr;
  int view_order = -1;

  // Later matches overwrite earlier ones, so a child wins over its parent and a later sibling over
  // an earlier one.
  void visit(GameObject& object) {
    if (!object.active_self()) return;
    ++order;
    if (const auto* rect = object.get_component<RectTransform>()) {
      if (rect->raycast_target() && rect->contains_screen_point(point)) {
        hit = &object;
        hit_order = order;
      }
    }
    if (object.get_component<ScrollView>() != nullptr && view_shows_at(object, point)) {
      view = &object;
      view_order = order;
    }
    for (std::size_t i = 0; i < object.child_count(); ++i) visit(object.child(i));
  }
};

// An object counts as inside itself, so a scroll view that is its own pointer target still
// scrolls.
bool is_inside(const GameObject* object, const GameObject& ancestor) {
  for (const GameObject* o = object; o != nullptr; o = o->parent()) {
    if (o == &ancestor) return true;
  }
  return false;
}

// Does not reset found: the caller passes one pointer through all roots, and the last match stays.
void topmost_in(GameObject& object, Vec2 point, GameObject*& found) {
  if (!object.active_self()) return;
  if (const auto* rect = object.get_component<RectTransform>()) {
    if (rect->raycast_target() && rect->contains_screen_point(point)) found = &object;
  }
  for (std::size_t i = 0; i < object.child_count(); ++i) topmost_in(object.child(i), point, found);
}

// Finds the dropdown whose open list has an option at the point. The first one met wins, whatever
// the drawing order.
GameObject* open_list_at(GameObject& object, Vec2 point) {
  if (!object.active_self()) return nullptr;
  if (const auto* d = object.get_component<Dropdown>(); d != nullptr && d->is_open()) {
    if (d->option_at(point) >= 0) return &object;
  }
  for (std::size_t i = 0; i < object.child_count(); ++i) {
    if (GameObject* found = open_list_at(object.child(i), point)) return found;
  }
  return nullptr;
}

// The control a touch on `hit` works: the nearest button, field, dropdown or
// scroll view at or above it.
GameObject* control_of(GameObject* hit) {
  // The nearest one wins: a button in a list row gives the button, the bare row around it gives
  // the scroll view.
  for (GameObject* o = hit; o != nullptr; o = o->parent()) {
    if (o->get_component<Button>() || o->get_component<InputField>() || o->get_component<Dropdown>() ||
        o->get_component<ScrollView>()) {
      return o;
    }
  }
  return nullptr;
}

// Touches come in pixels and drag_by takes canvas units: at a scale factor of 2, ten pixels are
// five units. Without a canvas or a positive factor the two count as equal.
float canvas_units_per_pixel(const GameObject& object) {
  const auto* rect = object.get_component<RectTransform>();
  const Canvas* canvas = rect != nullptr ? rect->canvas() : nullptr;
  const float factor = canvas != nullptr ? canvas->scale_factor() : 1.0f;
  return factor > 0.0f ? 1.0f / factor : 1.0f;
}

}  // namespace

GameObject* UiPointer::target_at(const Engine& engine, Vec2 point) {
  // An open list is asked before everything else, so its options win over elements drawn later.
  for (GameObject* root : engine.roots()) {
    if (GameObject* list = open_list_at(*root, point)) return list;
  }
  // Roots in drawing order: the last hit is the one drawn on top.
  GameObject* found = nullptr;
  for (GameObject* root : roots_in_drawing_order(engine)) topmost_in(*root, point, found);
  return found;
}

GameObject* UiPointer::scroll_view_at(const Engine& engine, Vec2 point) {
  // An option under the point keeps the wheel or drag from a scroll view beneath the list.
  for (GameObject* root : engine.roots()) {
    if (open_list_at(*root, point) != nullptr) return nullptr;
  }
  PointWalk walk;
  walk.point = point;
  for (GameObject* root : roots_in_drawing_order(engine)) walk.visit(*root);
  // With a panel numbered 3, the view 4 and a row's button 6, the button is inside the view and
  // the view is returned. A target numbered 9 outside the view gives null.
  if (walk.view == nullptr) return nullptr;
  // The panel a list lies on is drawn before it; a row's button inside it
  // is the view's own; a pointer target drawn later elsewhere hides it.
  if (walk.hit == nullptr || walk.view_order > walk.hit_order || is_inside(walk.hit, *walk.view)) return walk.view;
  return nullptr;
}

void UiPointer::process(Engine& engine, const std::vector<Touch>& touches) {
  for (const Touch& t : touches) {
    auto press = std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) { return p.finger_id == t.finger_id; });
    switch (t.phase) {
      case TouchPhase::Began:
        // A finger that begins again without having ended replaces its old press, so each finger
        // has at most one.
        if (press != presses_.end()) presses_.erase(press);
        begin(engine, t);
        break;
      case TouchPhase::Moved:
        if (press != presses_.end()) drag(engine, *press, t);
        break;
      case TouchPhase::Ended:
        if (press != presses_.end()) {
          // Copied and erased before end() runs, so a click handler called from there finds this
          // finger already lifted in is_pressed and holds.
          const Press done = *press;
          presses_.erase(press);
          end(engine, done, t);
        }
        break;
      case TouchPhase::Canceled:
        // A cancelled touch is dropped without working its control.
        if (press != presses_.end()) presses_.erase(press);
        break;
      case TouchPhase::Stationary:
        break;
    }
  }
}

// Control and scroll view are looked up separately, so a press on a row's button can still become
// either a click or a scroll. Nothing is activated yet.
void UiPointer::begin(Engine& engine, const Touch& touch) {
  GameObject* hit = target_at(engine, touch.position);
  GameObject* control = control_of(hit);
  GameObject* view = scroll_view_at(engine, touch.position);
  presses_.push_back(Press{touch.finger_id, control != nullptr ? control->path() : std::string(),
                           view != nullptr ? view->path() : std::string(), touch.position, touch.position, false});
}

void UiPointer::drag(Engine& engine, Press& press, const Touch& touch) {
  const float dx = touch.position.x - press.start.x;
  const float dy = touch.position.y - press.start.y;
  // The threshold holds only until the drag starts; after that even the smallest move is followed.
  if (!press.dragging && std::hypot(dx, dy) < kDragThresholdPixels) return;
  GameObject* control = press.control.empty() ? nullptr : engine.find(press.control);
  GameObject* view_object = press.scroll.empty() ? nullptr : engine.find(press.scroll);
  // Only a list or a scroll view takes a drag; on a plain button the press goes on.
  auto* dropdown = control != nullptr ? control->get_component<Dropdown>() : nullptr;
  ScrollView* view = view_object != nullptr ? view_object->get_component<ScrollView>() : nullptr;
  // Leaves before dragging is set, so a finger sliding about on a plain button still clicks it
  // when lifted there.
  if ((dropdown == nullptr || !dropdown->is_open()) && view == nullptr) return;
  press.dragging = true;
  // At the first drag step last is still the starting point, so the content makes up the threshold
  // distance and does not lag behind the finger.
  const float step = touch.position.y - press.last.y;
  press.last = touch.position;
  if (dropdown != nullptr && dropdown->is_open()) {
    // Whole rows: the list follows the finger a row at a time.
    const float row = dropdown->row_height();
    if (row <= 0.0f) return;
    // The cast drops the fraction, and start moves on by the whole rows used. With rows of 40, a
    // move of 90 scrolls 2 rows, and the remaining 10 count towards the next.
    const int rows = static_cast<int>((touch.position.y - press.start.y) / row);
    if (rows != 0) {
      dropdown->scroll_rows(rows);
      press.start.y += static_cast<float>(rows) * row;
    }
    return;
  }
  if (view != nullptr) view->drag_by(step * canvas_units_per_pixel(view->game_object()));
}

void UiPointer::end(Engine& engine, const Press& press, const Touch& touch) {
  // Lifting after a drag chooses nothing, and leaves focus and any open list as they were.
  if (press.dragging) return;
  GameObject* now = control_of(target_at(engine, touch.position));
  // Pressing one control and lifting on another does not count as a tap on either.
  const bool same = now != nullptr && now->path() == press.control;
  // An open list takes the tap first: an option chooses, anything else closes it.
  if (Dropdown* open = open_dropdown(engine)) {
    const int option = open->option_at(touch.position);
    // An option is chosen only if the press began on the control now under the finger. In every
    // case the list then closes and the tap is used up, so a button touched outside the list is
    // not clicked as well.
    if (same && option >= 0) open->set_value(option);
    open->set_open(false);
    open_dropdown_.clear();
    return;
  }
  if (!same) {
    // Lifting on empty space or on a different control takes the focus from the input field.
    focus(engine, "");
    return;
  }
  activate(engine, *now);
}

Dropdown* UiPointer::open_dropdown(const Engine& engine) {
  if (open_dropdown_.empty()) return nullptr;
  GameObject* o = engine.find(open_dropdown_);
  auto* dropdown = o != nullptr ? o->get_component<Dropdown>() : nullptr;
  // The list may have been closed or its object removed since; the stale path is forgotten so that
  // the next tap is handled normally.
  if (dropdown == nullptr || !dropdown->is_open()) {
    open_dropdown_.clear();
    return nullptr;
  }
  return dropdown;
}

void UiPointer::activate(Engine& engine, GameObject& control) {
  if (auto* dropdown = control.get_component<Dropdown>()) {
    focus(engine, "");
    dropdown->set_open(true);
    // Remembered only if the dropdown really opened after being asked to.
    if (dropdown->is_open()) open_dropdown_ = control.path();
    return;
  }
  if (auto* field = control.get_component<InputField>()) {
    // A field that takes no input leaves the present focus where it is.
    if (field->interactable()) focus(engine, control.path());
    return;
  }
  // The field loses focus before the click, so the button's handler runs with editing ended. A
  // scroll view without a button gets only this step.
  focus(engine, "");
  if (auto* button = control.get_component<Button>()) button->click();
}

void UiPointer::focus(Engine& engine, const std::string& path) {
  // Must come before focused_ changes, because focused_field looks the old field up by that path.
  // An empty new path leaves no field focused.
  if (InputField* old = focused_field(engine)) old->set_focused(false);
  focused_ = path;
  if (InputField* now = focused_field(engine)) now->set_focused(true);
}

void UiPointer::wheel(Engine& engine, Vec2 point, float pixels) {
  GameObject* control = control_of(target_at(engine, point));
  if (auto* dropdown = control != nullptr ? control->get_component<Dropdown>() : nullptr;
      dropdown != nullptr && dropdown->is_open()) {
    // One row per wheel event, however large the turn; only the sign of pixels counts.
    dropdown->scroll_rows(pixels > 0.0f ? 1 : -1);
    return;
  }
  GameObject* view_object = scroll_view_at(engine, point);
  ScrollView* view = view_object != nullptr ? view_object->get_component<ScrollView>() : nullptr;
  if (view == nullptr) return;
  view->drag_by(pixels * canvas_units_per_pixel(*view_object));
  // Noted only when a view was found to move, and read by holds.
  wheeled_ = view_object->path();
  wheeled_at_ = engine.real_time();
}

bool UiPointer::holds(const Engine& engine, const GameObject& view) const {
  const std::string path = view.path();
  // A finger resting on the view holds it too, dragging or not.
  if (std::any_of(presses_.begin(), presses_.end(), [&](const Press& p) { return p.scroll == path; })) return true;
  // A wheel turn at 10.0 seconds holds until just before 11.5. Only the view wheeled last is
  // remembered.
  return wheeled_ == path && engine.real_time() - wheeled_at_ < kWheelHoldSeconds;
}

bool UiPointer::is_pressed(const GameObject& object) const {
  if (presses_.empty()) return false;
  // A button's label and icon go down with it.
  const GameObject* button = &object;
  while (button != nullptr && button->get_component<Button>() == nullptr) button = button->parent();
  if (button == nullptr) return false;
  const std::string path = button->path();
  // A press that has become a drag no longer shows the button as down, matching end(), which will
  // not click it.
  return std::any_of(presses_.begin(), presses_.end(), [&](const Press& p) { return !p.dragging && p.control == path; });
}

// Checks interactable at every use, so a field disabled after it gained focus receives no more
// typing.
InputField* UiPointer::focused_field(const Engine& engine) const {
  if (focused_.empty()) return nullptr;
  GameObject* o = engine.find(focused_);
  auto* field = o != nullptr ? o->get_component<InputField>() : nullptr;
  return field != nullptr && field->interactable() ? field : nullptr;
}

void UiPointer::type_text(const Engine& engine, const std::string& text) {
  if (InputField* field = focused_field(engine)) {
    // Finished text takes the place of the composition, which is cleared before the text is added
    // at the end of the field.
    field->set_composition("");
    field->set_text(field->text() + text);
  }
}

void UiPointer::set_composition(const Engine& engine, const std::string& text) {
  if (InputField* field = focused_field(engine)) field->set_composition(text);
}

void UiPointer::erase_back(const Engine& engine) {
  // While a composition is in progress the stored text is left alone.
  if (InputField* field = focused_field(engine); field != nullptr && field->composition().empty()) {
    field->erase_last_character();
  }
}

void UiPointer::end_editing(const Engine& engine) {
  if (InputField* field = focused_field(engine)) field->set_focused(false);
  // Cleared even if the field has gone or no longer takes input, so no stale path stays behind.
  focused_.clear();
}

}  // namespace poromina::engine
