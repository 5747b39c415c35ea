#pragma once
// The root of a UI: lays its elements out in canvas units around the screen
// centre and scales them to the screen like a reference-resolution scaler.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace poromina::engine {

class Canvas : public Component {
 public:
  Vec2 reference_resolution() const { return reference_; }
  void set_reference_resolution(Vec2 size) { reference_ = size; }
  // 0 follows the width, 1 the height, in between blends them.
  float match_width_or_height() const { return match_; }
  void set_match_width_or_height(float match) { match_ = match; }
  // Screen pixels per canvas unit.
  float scale_factor() const;

 private:
  Vec2 reference_{720.0f, 1280.0f};
  float match_ = 0.5f;
};

}  // namespace poromina::engine
