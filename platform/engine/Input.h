#pragma once
// This frame's touches. Backends (a window, the headless driver) press and
// release fingers between frames; begin_frame turns that into phases.

#include <vector>

#include "platform/engine/Math.h"

namespace poromina::engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int finger_id = 0;
  TouchPhase phase = TouchPhase::Began;
  Vec2 position{};  // screen pixels, origin at the bottom-left corner
};

class Input {
 public:
  void press(int finger_id, Vec2 position);
  void move(int finger_id, Vec2 position);
  void release(int finger_id);

  // Called by the engine at the start of every frame.
  void begin_frame();
  const std::vector<Touch>& touches() const { return touches_; }
  const Touch* touch_of(int finger_id) const;

 private:
  struct Finger {
    int id = 0;
    Vec2 position{};
    bool pressed_this_frame = false;
    bool moved = false;
    bool released = false;
    bool ended_reported = false;
  };
  std::vector<Finger> fingers_;
  std::vector<Touch> touches_;
};

}  // namespace poromina::engine
