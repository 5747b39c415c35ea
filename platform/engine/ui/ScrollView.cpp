/*
 * Scrolls by moving the content's local y between two limits taken from its active rows. The
 * limits are worked out afresh on each call, so changed rows count at the next one. Setting a
 * position turns a fraction into a y, while dragging moves the y and derives the fraction from it.
 */
#include "platform/engine/ui/ScrollView.h"

#include <limits>

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/RectTransform.h"

namespace poromina::engine {
namespace {

// Starts inside out, so with no active rows the top stays below the bottom, which `travel` takes
// as nothing to scroll.
struct Extent {
  float top = -std::numeric_limits<float>::infinity();
  float bottom = std::numeric_limits<float>::infinity();
};

// The rows' reach above and below the content's centre, in canvas units.
Extent rows_extent(const GameObject& content) {
  Extent e;
  for (std::size_t i = 0; i < content.child_count(); ++i) {
    const GameObject& row = content.child(i);
    if (!row.active_self()) continue;
    const auto* rect = row.get_component<RectTransform>();
    const float half = rect != nullptr ? rect->size().y / 2.0f : 0.0f;
    e.top = std::max(e.top, row.local_position().y + half);
    e.bottom = std::min(e.bottom, row.local_position().y - half);
  }
  return e;
}

}  // namespace

bool ScrollView::travel(float& top_aligned, float& bottom_aligned) const {
  const auto* view = game_object().get_component<RectTransform>();
  if (content_ == nullptr || view == nullptr || content_->child_count() == 0) return false;
  const Extent rows = rows_extent(*content_);
  if (rows.top < rows.bottom) return false;
  const float half_view = view->size().y / 2.0f;
  // Top row at the view's top, or last row at the view's bottom.
  top_aligned = half_view - rows.top;
  // In a view 200 high, rows reaching from 30 down to -330 give limits 70 and 230. Rows ending at
  // -90 would give -10, so the larger value, 70, is used for both.
  bottom_aligned = std::max(top_aligned, -half_view - rows.bottom);
  return true;
}

void ScrollView::set_vertical_position(float p) {
  // The fraction is kept even when there are no rows to move.
  vertical_position_ = std::clamp(p, 0.0f, 1.0f);
  float top_aligned = 0.0f;
  float bottom_aligned = 0.0f;
  if (!travel(top_aligned, bottom_aligned)) return;
  const Vec3 at = content_->local_position();
  const float y = bottom_aligned - vertical_position_ * (bottom_aligned - top_aligned);
  content_->set_local_position({at.x, y, at.z});
}

void ScrollView::drag_by(float units) {
  float top_aligned = 0.0f;
  float bottom_aligned = 0.0f;
  if (!travel(top_aligned, bottom_aligned)) return;
  const Vec3 at = content_->local_position();
  // The place the content starts at stays reachable.
  const float low = std::min(top_aligned, at.y);
  const float high = std::max(bottom_aligned, at.y);
  const float y = std::clamp(at.y + units, low, high);
  content_->set_local_position({at.x, y, at.z});
  const float span = bottom_aligned - top_aligned;
  // With limits 70 and 230, a y of 110 gives 0.75. Content resting outside the limits is clamped
  // to 0 or 1.
  vertical_position_ = span > 0.0f ? std::clamp((bottom_aligned - y) / span, 0.0f, 1.0f) : 1.0f;
}

}  // namespace poromina::engine
