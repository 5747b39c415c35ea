#pragma once
// The cannot-connect notice: its button fetches the status file again and
// closes the panel.

#include "startscene/NoticeScript.h"

namespace poromina {

class CannotConnectScript : public NoticeScript {
 public:
  CannotConnectScript();
};

}  // namespace poromina
