#pragma once
// A scrolled area: a content object and how far it is scrolled (0 bottom,
// 1 top); setting the position moves the content. A drag moves the content within the range its rows cover, and
// the content stays where the drag left it.

#include <algorithm>

#include "platform/engine/Component.h"

namespace poromina::engine {

class GameObject;

class ScrollView : public Component {
 public:
  GameObject* content() const { return content_; }
  void set_content(GameObject* content) { content_ = content; }
  float vertical_position() const { return vertical_position_; }
  // Moves the content there: 0 puts the last row at the view's bottom, 1
  // the first row at its top (where the rows fit, both show them from the top).
  void set_vertical_position(float p);
  // Moves the content up by `units` canvas units (down when negative).
  void drag_by(float units);

 private:
  // The content's local y with its first row at the top and with its last
  // row at the bottom; false when there are no rows.
  bool travel(float& top_aligned, float& bottom_aligned) const;

  GameObject* content_ = nullptr;
  float vertical_position_ = 1.0f;
};

}  // namespace poromina::engine
