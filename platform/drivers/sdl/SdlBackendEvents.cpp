// The window's events: fingers and the mouse, typing, pause, resume and quit.

#include <algorithm>
#include <cmath>

#include "platform/drivers/sdl/SdlBackend.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/UiShape.h"

namespace poromina::drivers {

void SdlBackend::poll_input(engine::Input& input) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) handle(event, input);
  follow_text_focus();
}

// Blocked in the event queue, not polling. An event that comes early stays
// queued for the frame's poll; the rest of the time is slept, so a pending
// event does not turn the wait into a spin.
void SdlBackend::wait_for_frame(double seconds) {
  if (seconds <= 0.0) return;
  const Uint64 until = SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000.0);
  if (SDL_WaitEventTimeout(nullptr, static_cast<int>(seconds * 1000.0)) == 0) return;
  const Uint64 now = SDL_GetTicks64();
  if (now < until) SDL_Delay(static_cast<Uint32>(until - now));
}

void SdlBackend::handle(const SDL_Event& event, engine::Input& input) {
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      handle_window(event.window);
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      set_paused(true);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      set_paused(false);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
      handle_mouse(event, input);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      handle_finger(event.tfinger, input);
      break;
    case SDL_MOUSEWHEEL:
      handle_wheel(event.wheel);
      break;
    case SDL_TEXTINPUT:
      if (engine_ != nullptr) engine_->ui_pointer().type_text(*engine_, event.text.text);
      break;
    case SDL_TEXTEDITING:
      if (engine_ != nullptr) engine_->ui_pointer().set_composition(*engine_, event.edit.text);
      break;
    case SDL_KEYDOWN:
      handle_key(event.key);
      break;
    default:
      break;
  }
}

void SdlBackend::handle_window(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED:
      set_paused(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_RESTORED:
      set_paused(false);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_SHOWN:
      repaint_ = true;
      break;
    default:
      break;
  }
}

// One pause per trip to the background, however many window events say so.
void SdlBackend::set_paused(bool paused) {
  if (paused == paused_ || engine_ == nullptr) return;
  paused_ = paused;
  engine_->pause(paused);
}

void SdlBackend::handle_key(const SDL_KeyboardEvent& event) {
  if (engine_ == nullptr) return;
  switch (event.keysym.sym) {
    case SDLK_BACKSPACE:
      engine_->ui_pointer().erase_back(*engine_);
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_ESCAPE:
      engine_->ui_pointer().end_editing(*engine_);
      break;
    default:
      break;
  }
}

engine::Vec2 SdlBackend::from_window(int x, int y) const {
  int ww = 0;
  int wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  const engine::ScreenSize s = screen_size();
  const float sx = ww > 0 ? static_cast<float>(s.width) / static_cast<float>(ww) : 1.0f;
  const float sy = wh > 0 ? static_cast<float>(s.height) / static_cast<float>(wh) : 1.0f;
  return {static_cast<float>(x) * sx, static_cast<float>(s.height) - static_cast<float>(y) * sy};
}

// The mouse is finger 0: a held left button is a touch.
void SdlBackend::handle_mouse(const SDL_Event& event, engine::Input& input) {
  if (event.type == SDL_MOUSEMOTION) {
    if (event.motion.which == SDL_TOUCH_MOUSEID || !mouse_down_) return;
    input.move(0, from_window(event.motion.x, event.motion.y));
    return;
  }
  const SDL_MouseButtonEvent& b = event.button;
  if (b.which == SDL_TOUCH_MOUSEID || b.button != SDL_BUTTON_LEFT) return;
  if (event.type == SDL_MOUSEBUTTONDOWN) {
    mouse_down_ = true;
    input.press(0, from_window(b.x, b.y));
  } else if (mouse_down_) {
    mouse_down_ = false;
    input.move(0, from_window(b.x, b.y));
    input.release(0);
  }
}

// One notch of the wheel moves a list by a row, a scroll view by this much.
void SdlBackend::handle_wheel(const SDL_MouseWheelEvent& event) {
  constexpr float kPixelsPerNotch = 40.0f;
  if (engine_ == nullptr || event.y == 0) return;
  int x = 0;
  int y = 0;
  SDL_GetMouseState(&x, &y);
  const float notches = static_cast<float>(event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.y : event.y);
  // Wheel down (negative) shows what lies further down.
  engine_->ui_pointer().wheel(*engine_, from_window(x, y), -notches * kPixelsPerNotch);
}

void SdlBackend::handle_finger(const SDL_TouchFingerEvent& event, engine::Input& input) {
  const engine::ScreenSize s = screen_size();
  const engine::Vec2 at{event.x * static_cast<float>(s.width), (1.0f - event.y) * static_cast<float>(s.height)};
  const int finger = fingers_.finger_for(event.fingerId, event.type == SDL_FINGERDOWN);
  if (finger < 0) return;
  if (event.type == SDL_FINGERDOWN) {
    input.press(finger, at);
  } else if (event.type == SDL_FINGERMOTION) {
    input.move(finger, at);
  } else {
    input.move(finger, at);
    input.release(finger);
    fingers_.lift(finger);
  }
}

// The desktop's input method is on while a field takes typing, with its
// candidate window under the field.
void SdlBackend::follow_text_focus() {
  engine::InputField* field = engine_ != nullptr ? engine_->ui_pointer().focused_field(*engine_) : nullptr;
  if (field == nullptr) {
    if (typing_) SDL_StopTextInput();
    typing_ = false;
    return;
  }
  if (typing_) return;
  typing_ = true;
  if (const auto* rect = field->game_object().get_component<engine::RectTransform>()) {
    const engine::ScreenRect r = engine::screen_rect_of(*rect);
    SDL_Rect area{static_cast<int>(r.x), static_cast<int>(static_cast<float>(screen_size().height) - r.y - r.height),
                  static_cast<int>(r.width), static_cast<int>(r.height)};
    SDL_SetTextInputRect(&area);
  }
  SDL_StartTextInput();
}

}  // namespace poromina::drivers
