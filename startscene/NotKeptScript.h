#pragma once
// The not-kept notice: a new player's identity could not be stored (the
// storage is full, read-only or missing), so this player ends with the run.
// Shown once, before the first-run questions or the connection; its button
// goes on to play.

#include "startscene/NoticeScript.h"

namespace poromina {

class NotKeptScript : public NoticeScript {
 public:
  NotKeptScript();
};

}  // namespace poromina
