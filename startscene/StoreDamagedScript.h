#pragma once
// The damaged-store notice: looks like the cannot-connect notice, but offers
// no retry. The player's stored identity cannot be read, so connecting would
// make them a stranger to the server; the notice says why and that nothing
// was changed.

#include <string>

#include "platform/engine/Component.h"

namespace poromina {

class StoreDamagedScript : public engine::Component {
 public:
  std::string reason;  // set by the start scene before the panel starts

  void start() override;
};

}  // namespace poromina
