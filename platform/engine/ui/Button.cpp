#include "platform/engine/ui/Button.h"

#include "platform/engine/GameObject.h"

namespace poromina::engine {

bool Button::click() {
  if (!interactable_ || !enabled() || !game_object().active_in_hierarchy()) return false;
  // A handler may add listeners or destroy the panel; run a copy.
  const auto handlers = listeners_;
  for (const auto& h : handlers) h();
  return true;
}

}  // namespace poromina::engine
