/*
 * Answers whether a screen point belongs to the UI. ui_covers asks for a pointer target first,
 * then has the active objects draw into a temporary frame and tests the rectangle each visible
 * item covers. The frame is rebuilt on every call, so the answer follows the current state of the
 * objects.
 */
#include "platform/engine/ui/UiCover.h"

#include "platform/engine/Drawable.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/LayoutCheck.h"
#include "platform/engine/ui/UiPointer.h"
#include "platform/engine/ui/UiShape.h"

namespace poromina::engine {
namespace {

// An inactive object leaves out everything below it. A parent's items come before its children's,
// which gives the drawing order.
void collect(const GameObject& object, DrawList& frame) {
  if (!object.active_self()) return;
  for (std::size_t i = 0; i < object.component_count(); ++i) {
    // As the frame draws them.
    if (const auto* d = dynamic_cast<const Drawable*>(&object.component(i))) d->draw(frame);
  }
  for (std::size_t i = 0; i < object.child_count(); ++i) collect(object.child(i), frame);
}

}  // namespace

bool ui_item_shows(const DrawItem& item) {
  if (item.kind == DrawItem::Kind::Sprite || item.color.a <= 0.0f) return false;
  if (item.kind == DrawItem::Kind::Text) return !item.content.empty();
  return item.shape.size.x > 0.0f && item.shape.size.y > 0.0f;
}

ScreenRect ui_cover_rect(const DrawItem& item, const TextMetrics& metrics) {
  if (!ui_item_shows(item)) return {};
  return shown_rect(item, metrics);
}

std::vector<DrawItem> ui_items(const Engine& engine) {
  DrawList frame;
  for (GameObject* root : engine.roots()) collect(*root, frame);
  std::erase_if(frame.items, [](const DrawItem& i) { return i.kind == DrawItem::Kind::Sprite; });
  return std::move(frame.items);
}

bool ui_covers(const Engine& engine, Vec2 point) {
  // Pointer targets count even where they draw nothing, and a hit here saves building the frame.
  if (UiPointer::target_at(engine, point) != nullptr) return true;
  const TextMetrics& metrics = engine.text_metrics();
  for (const DrawItem& item : ui_items(engine)) {
    const ScreenRect r = ui_cover_rect(item, metrics);
    // Hidden items come back with zero size and are passed over before the point test.
    if (r.width > 0.0f && r.height > 0.0f && rect_contains(r, point)) return true;
  }
  return false;
}

}  // namespace poromina::engine
