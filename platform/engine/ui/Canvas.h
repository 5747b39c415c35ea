#pragma once
// The root of a UI: lays its elements out in canvas units around the screen
// centre. The reference rectangle is scaled to fit the screen's limiting
// side, so the whole UI shows on any window shape and matches the camera's
// fixed-aspect picture. Canvases are drawn and hit in rising sorting order.

#include "platform/engine/Backend.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace poromina::engine {

class Canvas : public Component {
 public:
  Vec2 reference_resolution() const { return reference_; }
  void set_reference_resolution(Vec2 size) { reference_ = size; }
  // Screen pixels per canvas unit.
  float scale_factor() const;
  // Where the UI may show: the reference rectangle across the screen's
  // short way, the whole screen the long way (the bars above and below a
  // tall picture keep their room; the side bars of a wide one stay empty).
  ScreenRect picture_rect() const;
  int sorting_order() const { return sorting_order_; }
  void set_sorting_order(int order) { sorting_order_ = order; }

 private:
  Vec2 reference_{720.0f, 1280.0f};
  int sorting_order_ = 0;
};

class GameObject;
// The sorting order of the canvas on a UI root; 0 for a root without one.
int canvas_order_of(const GameObject& root);

}  // namespace poromina::engine
