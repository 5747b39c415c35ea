#include "platform/engine/ui/Canvas.h"

#include <cmath>

#include "platform/engine/Engine.h"

namespace poromina::engine {

float Canvas::scale_factor() const {
  const ScreenSize s = engine().screen_size();
  if (reference_.x <= 0.0f || reference_.y <= 0.0f || s.width <= 0 || s.height <= 0) return 1.0f;
  const float log_w = std::log2(static_cast<float>(s.width) / reference_.x);
  const float log_h = std::log2(static_cast<float>(s.height) / reference_.y);
  return std::exp2(log_w + (log_h - log_w) * match_);
}

}  // namespace poromina::engine
