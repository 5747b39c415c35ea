#pragma once
// The played-elsewhere notice: the server ended this window's link because
// the same player logged in from another window or device. The window stays
// out, so the two do not take the session from each other for ever, until
// the player presses "Play here".

#include "startscene/NoticeScript.h"

namespace poromina {

class PlayHereScript : public NoticeScript {
 public:
  PlayHereScript();
};

}  // namespace poromina
