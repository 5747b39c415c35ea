#pragma once
// A window's touch points have large or sparse ids; the game sees small
// ones from 1 (0 is the mouse), a lifted finger's number used again.

#include <cstdint>
#include <vector>

namespace poromina::drivers {

class FingerSlots {
 public:
  // The finger's number; a new one only when `create` (a touch that begins), else -1.
  int finger_for(std::int64_t id, bool create);
  void lift(int finger);

 private:
  static constexpr std::int64_t kFree = -1;
  std::vector<std::int64_t> ids_;
};

}  // namespace poromina::drivers
