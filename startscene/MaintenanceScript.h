#pragma once
// The maintenance notice. It has no button; the scene change removes it.

#include "platform/engine/Component.h"

namespace poromina {

class MaintenanceScript : public engine::Component {
 public:
  void start() override;
};

}  // namespace poromina
