#pragma once
// A pressable UI control. The scene binds handlers; click() is what a press
// on the control does.

#include <functional>
#include <vector>

#include "platform/engine/Component.h"

namespace poromina::engine {

class Button : public Component {
 public:
  void add_listener(std::function<void()> handler) { listeners_.push_back(std::move(handler)); }
  bool interactable() const { return interactable_; }
  void set_interactable(bool on) { interactable_ = on; }
  // False when the control is hidden or switched off; nothing runs then.
  bool click();

 private:
  std::vector<std::function<void()>> listeners_;
  bool interactable_ = true;
};

}  // namespace poromina::engine
