#pragma once
#include "platform/engine/Backend.h"

namespace poromina::engine {

// A component that shows something; the engine collects them into the frame.
class Drawable {
 public:
  virtual ~Drawable() = default;
  virtual void draw(DrawList& frame) const = 0;
};

}  // namespace poromina::engine
