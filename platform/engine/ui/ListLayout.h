#pragma once
// Lays the children of a list's content out from the top down, one row
// every `spacing` canvas units, so an appended row goes below the last; or,
// for rows of different heights, each row `gap` units below the one before.

#include "platform/engine/Component.h"

namespace poromina::engine {

class ListLayout : public Component {
 public:
  float spacing() const { return spacing_; }
  void set_spacing(float spacing) { spacing_ = spacing; }
  // Rows stacked by their own heights, `gap` apart, instead of by `spacing`.
  void stack_by_heights(float gap) {
    by_heights_ = true;
    gap_ = gap;
  }
  // Rows' local y: 0 for the first (its centre), then each next one below.
  void update() override;

 private:
  float spacing_ = 60.0f;
  bool by_heights_ = false;
  float gap_ = 0.0f;
};

}  // namespace poromina::engine
