#pragma once
// A scrolled area: a content object and how far it is scrolled (0 bottom,
// 1 top). A drag moves the content within the range its rows cover, and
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
  void set_vertical_position(float p) { vertical_position_ = std::clamp(p, 0.0f, 1.0f); }
  // Moves the content up by `units` canvas units (down when negative).
  void drag_by(float units);

 private:
  GameObject* content_ = nullptr;
  float vertical_position_ = 1.0f;
};

}  // namespace poromina::engine
