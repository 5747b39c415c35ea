#pragma once
// The cannot-connect notice: its button fetches the status file again and
// closes the panel.

#include "platform/engine/Component.h"

namespace poromina {

class CannotConnectScript : public engine::Component {
 public:
  void start() override;
  void on_click();
};

}  // namespace poromina
