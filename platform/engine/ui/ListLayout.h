#pragma once
// Lays the children of a list's content out from the top down, one row
// every `spacing` canvas units, so an appended row goes below the last.

#include "platform/engine/Component.h"

namespace poromina::engine {

class ListLayout : public Component {
 public:
  float spacing() const { return spacing_; }
  void set_spacing(float spacing) { spacing_ = spacing; }
  // Rows' local y: 0 for the first, then -spacing for each next one.
  void update() override;

 private:
  float spacing_ = 60.0f;
};

}  // namespace poromina::engine
