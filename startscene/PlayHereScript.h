#pragma once
// The played-elsewhere notice: the server ended this window's link because
// the same player logged in from another window or device. The window stays
// out, so the two do not take the session from each other for ever, until
// the player presses "Play here".

#include "platform/engine/Component.h"

namespace poromina {

class PlayHereScript : public engine::Component {
 public:
  void start() override;
  void on_click();
};

}  // namespace poromina
