#include "platform/engine/ui/ScrollView.h"

#include <limits>

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/RectTransform.h"

namespace poromina::engine {
namespace {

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

void ScrollView::drag_by(float units) {
  const auto* view = game_object().get_component<RectTransform>();
  if (content_ == nullptr || view == nullptr || content_->child_count() == 0) return;
  const Extent rows = rows_extent(*content_);
  if (rows.top < rows.bottom) return;
  const float half_view = view->size().y / 2.0f;
  const Vec3 at = content_->local_position();
  // Top row at the view's top, or last row at the view's bottom; the place
  // the content starts at stays reachable.
  const float top_aligned = half_view - rows.top;
  const float bottom_aligned = std::max(top_aligned, -half_view - rows.bottom);
  const float low = std::min(top_aligned, at.y);
  const float high = std::max(bottom_aligned, at.y);
  const float y = std::clamp(at.y + units, low, high);
  content_->set_local_position({at.x, y, at.z});
  const float span = bottom_aligned - top_aligned;
  set_vertical_position(span > 0.0f ? (bottom_aligned - y) / span : 1.0f);
}

}  // namespace poromina::engine
