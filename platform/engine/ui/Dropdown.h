#pragma once
// A list of options of which one is chosen. A tap opens the list under the
// control (over it when the screen has no room below); the list shows a few
// rows at a time and drags to scroll.

#include <string>
#include <vector>

#include "platform/engine/Backend.h"
#include "platform/engine/Component.h"
#include "platform/engine/Drawable.h"

namespace poromina::engine {

class Dropdown : public Component, public Drawable {
 public:
  static constexpr int kVisibleRows = 6;

  const std::vector<std::string>& options() const { return options_; }
  void clear_options();
  void add_options(const std::vector<std::string>& options);
  int value() const { return value_; }
  // What choosing does: kept inside the options.
  void set_value(int index);
  // The chosen option's text, empty when there are none.
  std::string caption() const;

  bool is_open() const { return open_; }
  // Opening shows the chosen option among the visible rows.
  void set_open(bool open);
  int first_visible() const { return first_visible_; }
  // Moves the shown rows by whole rows, kept inside the options.
  void scroll_rows(int rows);
  // The open list's rectangle on the screen, and the option under a point (-1: none).
  ScreenRect list_rect() const;
  int option_at(Vec2 screen_point) const;
  float row_height() const;

  void draw(DrawList& frame) const override;

 private:
  int shown_rows() const;
  void draw_list(DrawList& frame) const;

  std::vector<std::string> options_;
  int value_ = 0;
  bool open_ = false;
  int first_visible_ = 0;
};

}  // namespace poromina::engine
