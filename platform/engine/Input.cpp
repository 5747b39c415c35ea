/*
 * Collects finger changes between frames and turns them into one touch per finger when begin_frame
 * runs. That call rebuilds the touch list, so a pointer from touch_of must not be kept across it.
 */
#include "platform/engine/Input.h"

#include <algorithm>

namespace poromina::engine {

void Input::press(int finger_id, Vec2 position) {
  std::erase_if(fingers_, [finger_id](const Finger& f) { return f.id == finger_id; });
  fingers_.push_back(Finger{finger_id, position, true, false, false, false});
}

void Input::move(int finger_id, Vec2 position) {
  for (auto& f : fingers_) {
    if (f.id == finger_id && !f.released) {
      f.position = position;
      f.moved = true;
    }
  }
}

void Input::release(int finger_id) {
  for (auto& f : fingers_) {
    if (f.id == finger_id) f.released = true;
  }
}

void Input::begin_frame() {
  touches_.clear();
  // A finger that reported Ended last frame is gone now.
  std::erase_if(fingers_, [](const Finger& f) { return f.ended_reported; });
  for (auto& f : fingers_) {
    TouchPhase phase = TouchPhase::Stationary;
    // A press wins over a release in the same gap, so a quick tap reports Began in this frame and
    // Ended in the next. The released flag stays set until then.
    if (f.pressed_this_frame) {
      phase = TouchPhase::Began;
    } else if (f.released) {
      phase = TouchPhase::Ended;
      f.ended_reported = true;
    } else if (f.moved) {
      phase = TouchPhase::Moved;
    }
    touches_.push_back(Touch{f.id, phase, f.position});
    f.pressed_this_frame = false;
    f.moved = false;
  }
}

const Touch* Input::touch_of(int finger_id) const {
  for (const auto& t : touches_) {
    if (t.finger_id == finger_id) return &t;
  }
  return nullptr;
}

}  // namespace poromina::engine
