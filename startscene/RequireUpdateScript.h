#pragma once
// The update-required notice: its button opens the app's store page and
// closes the panel; the start scene stays as it is.

#include "platform/engine/Component.h"

namespace poromina {

class RequireUpdateScript : public engine::Component {
 public:
  void start() override;
  void on_update();

 private:
  bool told_no_store_url_ = false;
};

}  // namespace poromina
