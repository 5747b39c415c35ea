/*
 * Splits the items into sprites and the rest, then sorts each part by sorting order; stable
 * algorithms keep items of equal order in the sequence they were drawn.
 */
#include "platform/engine/DrawOrder.h"

#include <algorithm>

namespace poromina::engine {

void sort_for_drawing(DrawList& frame) {
  auto& items = frame.items;
  const auto ui = std::stable_partition(items.begin(), items.end(),
                                        [](const DrawItem& i) { return i.kind == DrawItem::Kind::Sprite; });
  const auto by_order = [](const DrawItem& l, const DrawItem& r) { return l.sorting_order < r.sorting_order; };
  std::stable_sort(items.begin(), ui, by_order);
  std::stable_sort(ui, items.end(), by_order);
}

}  // namespace poromina::engine
