#pragma once
// Keeps a tour panel's arrow on what it explains wherever the screen's
// layout put it (the tall phones move the top panel, the gauge and the
// button row): when the panel starts, the arrow's tip is brought to a point
// inside its target, the panel moving up or down with it so the arrow keeps
// its length, and the arrow sliding sideways.

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace poromina {

class TutorialArrowScript : public engine::Component {
 public:
  std::string target;      // path of what the arrow points at
  engine::Vec2 aim{};      // the tip's point in the target, fractions of its size from its lower-left corner
  bool points_up = false;  // the tip is the arrow's top edge (else its bottom)

  void start() override;
};

}  // namespace poromina
