#pragma once
// The server-full notice. It has no button; the scene change removes it.

#include "platform/engine/Component.h"

namespace poromina {

class ServerFullScript : public engine::Component {
 public:
  void start() override;
};

}  // namespace poromina
