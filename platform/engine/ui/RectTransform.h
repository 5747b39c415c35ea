#pragma once
// The rectangle of a UI element around its object's position (centred unless
// its pivot says otherwise), in canvas units. Elements that take pointers make the touch "over UI".

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace poromina::engine {

class Canvas;

class RectTransform : public Component {
 public:
  Vec2 size() const { return size_; }
  void set_size(Vec2 size) { size_ = size; }
  // The point of the rectangle that sits at its object's position, in
  // fractions of its size from the lower-left corner; (0, 0.5) makes a
  // meter grow to the right from its left end as it is scaled.
  Vec2 pivot() const { return pivot_; }
  void set_pivot(Vec2 pivot) { pivot_ = pivot; }
  bool raycast_target() const { return raycast_target_; }
  void set_raycast_target(bool on) { raycast_target_ = on; }

  const Canvas* canvas() const;
  Vec2 screen_center() const;
  // The rectangle's width and height in screen pixels, scaled as its object is.
  Vec2 screen_size() const;
  bool contains_screen_point(Vec2 point) const;

 private:
  Vec2 size_{100.0f, 100.0f};
  Vec2 pivot_{0.5f, 0.5f};
  bool raycast_target_ = false;
};

}  // namespace poromina::engine
