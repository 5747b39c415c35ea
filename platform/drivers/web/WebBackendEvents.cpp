// The page's events: fingers and the mouse, the wheel, and typing through
// the text box over the focused field.

#include "platform/drivers/web/TypingEdit.h"
#include "platform/drivers/web/PageCalls.h"
#include "platform/drivers/web/WebBackend.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/UiShape.h"
#include "platform/engine/ui/UiPointer.h"

namespace poromina::drivers {

bool WebBackend::on_pointer(PointerKind kind, bool mouse, int id, float x, float y) {
  int finger = 0;
  if (mouse) {
    // A held button is a touch of finger 0; a mouse merely moving is nothing.
    if (kind == PointerKind::Down) mouse_down_ = true;
    if (!mouse_down_) return false;
    if (kind == PointerKind::Up || kind == PointerKind::Cancel) mouse_down_ = false;
  } else {
    finger = fingers_.finger_for(id, kind == PointerKind::Down);
    if (finger < 0) return false;
    if (kind == PointerKind::Up || kind == PointerKind::Cancel) fingers_.lift(finger);
  }
  const engine::Vec2 at{x, y};
  pointer_events_.push_back(PointerEvent{kind, finger, at});
  if (kind != PointerKind::Up || engine_ == nullptr) return false;
  const engine::GameObject* target = engine::UiPointer::target_at(*engine_, at);
  const auto* field = target != nullptr ? target->get_component<engine::InputField>() : nullptr;
  return field != nullptr && field->interactable();
}

void WebBackend::poll_input(engine::Input& input) {
  for (const PointerEvent& e : pointer_events_) {
    switch (e.kind) {
      case PointerKind::Down:
        input.press(e.finger, e.at);
        break;
      case PointerKind::Move:
        input.move(e.finger, e.at);
        break;
      case PointerKind::Up:
      case PointerKind::Cancel:
        input.move(e.finger, e.at);
        input.release(e.finger);
        break;
    }
  }
  pointer_events_.clear();
  follow_text_focus();
}

void WebBackend::on_wheel(float x, float y, float pixels) {
  if (engine_ != nullptr) engine_->ui_pointer().wheel(*engine_, {x, y}, pixels);
}

void WebBackend::on_typed(const std::string& box_text) {
  if (engine_ == nullptr) return;
  engine::InputField* field = engine_->ui_pointer().focused_field(*engine_);
  if (field == nullptr) {
    // The box was focused inside the tap; the field is focused by the next
    // frame. What is typed before then goes in then.
    early_typing_ = box_text;
    early_frames_ = 0;
    return;
  }
  // The box holds all that was typed since it was focused: the edit from the
  // field's text covers what came early too.
  early_typing_.clear();
  box_text_ = box_text;
  const TypingEdit edit = typing_edit(field->text(), box_text);
  for (int i = 0; i < edit.erase; ++i) engine_->ui_pointer().erase_back(*engine_);
  if (!edit.append.empty()) engine_->ui_pointer().type_text(*engine_, edit.append);
}

void WebBackend::on_composing(const std::string& composition) {
  composing_ = !composition.empty();
  if (engine_ != nullptr) engine_->ui_pointer().set_composition(*engine_, composition);
}

void WebBackend::on_end_typing() {
  composing_ = false;
  if (engine_ != nullptr) engine_->ui_pointer().end_editing(*engine_);
}

// Where the page's text box goes: the field's rectangle from the canvas's top.
WebBackend::TextBoxPlace WebBackend::text_box_place(const engine::InputField& field) const {
  TextBoxPlace place;
  if (const auto* rect = field.game_object().get_component<engine::RectTransform>()) {
    const engine::ScreenRect r = engine::screen_rect_of(*rect);
    place = {r.x, static_cast<float>(screen_.height) - r.y - r.height, r.width, r.height,
             static_cast<int>(r.height * 0.6f)};
  }
  return place;
}

// The text box lies over the focused field and holds its text; what the
// field refused (a filter, a limit) is taken out of the box again.
void WebBackend::follow_text_focus() {
  engine::InputField* field = engine_ != nullptr ? engine_->ui_pointer().focused_field(*engine_) : nullptr;
  if (field == nullptr) {
    if (!typing_field_.empty()) pm_hide_text_box();
    typing_field_.clear();
    composing_ = false;
    // Typing that no field took within a frame was not meant for one.
    if (!early_typing_.empty() && ++early_frames_ > 2) early_typing_.clear();
    return;
  }
  early_frames_ = 0;
  const std::string path = field->game_object().path();
  const TextBoxPlace place = text_box_place(*field);
  if (path != typing_field_) {
    typing_field_ = path;
    if (!early_typing_.empty()) engine_->ui_pointer().type_text(*engine_, early_typing_);
    early_typing_.clear();
    box_text_ = field->text();
    box_place_ = place;
    pm_show_text_box(place.x, place.y, place.width, place.height, place.font_size, box_text_.c_str());
    return;
  }
  // A turned phone or a resized window moves the field: the box follows,
  // its text and any composition kept.
  if (!(place == box_place_)) {
    box_place_ = place;
    pm_move_text_box(place.x, place.y, place.width, place.height, place.font_size);
  }
  if (!composing_ && field->text() != box_text_) {
    box_text_ = field->text();
    pm_set_text_box(box_text_.c_str());
  }
}

}  // namespace poromina::drivers
