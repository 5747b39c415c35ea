/*
 * Keeps a list of options with one chosen index, works out where the opened list lies on the
 * screen, and draws the control and the list. Opening, scrolling and choosing change value_, open_
 * and first_visible_; drawing and hit testing read them back. list_rect(), row_height() and
 * shown_rows() serve both draw_list() and option_at(), so a tap finds the row that was painted
 * there. Screen y grows upward, so the first visible row sits at the list's largest y.
 */
#include "platform/engine/ui/Dropdown.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/UiShape.h"

namespace poromina::engine {

void Dropdown::clear_options() {
  options_.clear();
  // Both indices go back to 0 with the list; a kept value_ could make caption() read past the end
  // of a shorter list added later.
  value_ = 0;
  first_visible_ = 0;
}

void Dropdown::add_options(const std::vector<std::string>& options) {
  options_.insert(options_.end(), options.begin(), options.end());
}

void Dropdown::set_value(int index) {
  // The floor of 0 keeps the clamp's bounds in order when there are no options. With three options
  // an index of 7 becomes 2.
  const int last = std::max(0, static_cast<int>(options_.size()) - 1);
  const int clamped = std::clamp(index, 0, last);
  if (clamped == value_) return;
  value_ = clamped;
  if (!engine().building()) {
    engine().trace().emit("text", {{"path", game_object().path()}, {"value", caption()}});
  }
}

std::string Dropdown::caption() const {
  if (options_.empty()) return {};
  return options_[static_cast<std::size_t>(value_)];
}

int Dropdown::shown_rows() const { return std::min(kVisibleRows, static_cast<int>(options_.size())); }

void Dropdown::set_open(bool open) {
  open_ = open && !options_.empty();
  if (!open_) return;
  const int last_first = std::max(0, static_cast<int>(options_.size()) - shown_rows());
  // Puts the chosen row near the middle, then holds the window inside the options. With 10 options
  // and 6 rows, value 5 starts the list at 2, value 8 would start it at 5 but is held to 4, and
  // value 1 starts it at 0.
  first_visible_ = std::clamp(value_ - shown_rows() / 2, 0, last_first);
}

void Dropdown::scroll_rows(int rows) {
  const int last_first = std::max(0, static_cast<int>(options_.size()) - shown_rows());
  first_visible_ = std::clamp(first_visible_ + rows, 0, last_first);
}

float Dropdown::row_height() const {
  const auto* rect = game_object().get_component<RectTransform>();
  return rect != nullptr ? rect->screen_size().y : 0.0f;
}

ScreenRect Dropdown::list_rect() const {
  const auto* rect = game_object().get_component<RectTransform>();
  if (rect == nullptr) return {};
  const ScreenRect box = screen_rect_of(*rect);
  const float height = row_height() * static_cast<float>(shown_rows());
  // Below the control when it fits on the screen, else above it.
  const float below = box.y - height;
  const float y = below >= 0.0f ? below : box.y + box.height;
  return {box.x, y, box.width, height};
}

int Dropdown::option_at(Vec2 screen_point) const {
  if (!open_) return -1;
  const ScreenRect list = list_rect();
  if (!rect_contains(list, screen_point) || row_height() <= 0.0f) return -1;
  // Counts rows down from the top edge: with the top at 300 and rows 40 high, a y of 215 gives
  // 2.125, so row 2. The clamp below keeps a point on the bottom edge in the last row.
  const int row = static_cast<int>(std::floor((list.y + list.height - screen_point.y) / row_height()));
  const int index = first_visible_ + std::clamp(row, 0, shown_rows() - 1);
  return index < static_cast<int>(options_.size()) ? index : -1;
}

void Dropdown::draw(DrawList& frame) const {
  const auto* rect = game_object().get_component<RectTransform>();
  if (rect == nullptr) return;
  DrawItem box{DrawItem::Kind::Image, game_object().path(), "dropdown", rect->screen_center(), 0, Color{}};
  box.shape = ui_shape(game_object());
  frame.items.push_back(box);
  // The arrow keeps its shape on every window: a square at the right end.
  const float side = std::min(box.shape.size.y, box.shape.size.x) * 0.4f;
  DrawItem arrow = box;
  arrow.content = "dropdown_arrow";
  // Centres the arrow half the control's height in from the right end: for a 200 by 40 box that is
  // 80 right of the centre, with a side of 16.
  arrow.screen_position.x += box.shape.size.x / 2.0f - box.shape.size.y * 0.5f;
  arrow.shape.size = {side, side};
  arrow.shape.keep_aspect = true;
  arrow.shape.control = false;
  frame.items.push_back(arrow);
  DrawItem label{DrawItem::Kind::Text, game_object().path(), caption(), rect->screen_center(), 0,
                 Color{0.2f, 0.13f, 0.08f, 1.0f}};
  label.shape = box.shape;
  label.shape.font_size = readable_size(row_height() * 0.42f);
  label.shape.size.x -= box.shape.size.y;  // clear of the arrow
  frame.items.push_back(label);
  if (open_) draw_list(frame);
}

void Dropdown::draw_list(DrawList& frame) const {
  const ScreenRect list = list_rect();
  const float h = row_height();
  const std::string path = game_object().path();
  DrawItem back{DrawItem::Kind::Image, path, "dropdown_list",
                {list.x + list.width / 2.0f, list.y + list.height / 2.0f}, 0, Color{}};
  back.shape.size = {list.width, list.height};
  back.shape.overlay = true;
  frame.items.push_back(back);
  for (int row = 0; row < shown_rows(); ++row) {
    const int index = first_visible_ + row;
    const Vec2 centre{list.x + list.width / 2.0f, list.y + list.height - (static_cast<float>(row) + 0.5f) * h};
    // Pushed before the row's text, so the text is painted over the mark.
    if (index == value_) {
      DrawItem mark{DrawItem::Kind::Image, path, "dropdown_chosen", centre, 0, Color{}};
      mark.shape.size = {list.width, h};
      mark.shape.overlay = true;
      frame.items.push_back(mark);
    }
    DrawItem text{DrawItem::Kind::Text, path, options_[static_cast<std::size_t>(index)], centre, 0,
                  Color{0.2f, 0.13f, 0.08f, 1.0f}};
    text.shape.size = {list.width, h};
    text.shape.font_size = readable_size(h * 0.42f);
    text.shape.overlay = true;
    frame.items.push_back(text);
  }
}

}  // namespace poromina::engine
