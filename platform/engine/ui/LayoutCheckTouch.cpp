/*
 * Probes the on-screen part of each item's cover rectangle and asks the given callback whether a
 * touch there reaches the world, reporting the items that let one through. Only five points per
 * item are tried, so it samples and does not prove full cover.
 */
#include "platform/engine/ui/LayoutCheckTouch.h"

#include <algorithm>
#include <cstdio>

#include "platform/engine/ui/UiCover.h"
#include "platform/engine/ui/UiShape.h"

namespace poromina::engine {
namespace {

// Kept off the very edges, where rounding decides between two items.
constexpr float kInset = 2.0f;

// Gives the centre first and then the corners. A 100 by 40 rectangle at the origin gives (50,20),
// (2,2), (98,2), (2,38) and (98,38).
std::vector<Vec2> probes(const ScreenRect& r) {
  const float x0 = r.x + kInset;
  const float x1 = r.x + r.width - kInset;
  const float y0 = r.y + kInset;
  const float y1 = r.y + r.height - kInset;
  const float cx = r.x + r.width / 2.0f;
  const float cy = r.y + r.height / 2.0f;
  return {{cx, cy}, {x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
}

std::string at(Vec2 p) {
  char text[48];
  std::snprintf(text, sizeof text, "(%.0f,%.0f)", p.x, p.y);
  return text;
}

}  // namespace

std::vector<std::string> check_touches_stop_at_ui(const DrawList& frame, const TextMetrics& metrics, ScreenSize window,
                                                  const std::function<bool(Vec2)>& reaches_world) {
  const ScreenRect screen{0.0f, 0.0f, static_cast<float>(window.width), static_cast<float>(window.height)};
  std::vector<std::string> faults;
  for (const DrawItem& item : frame.items) {
    const ScreenRect r = intersect(ui_cover_rect(item, metrics), screen);
    // Anything this thin would make the inset corners meet or cross.
    if (r.width <= 2.0f * kInset || r.height <= 2.0f * kInset) continue;
    for (const Vec2 p : probes(r)) {
      if (!reaches_world(p)) continue;
      faults.push_back("a touch goes through to the world: " + item.path + " at " + at(p));
      // One fault per item is enough, so the remaining points are skipped.
      break;
    }
  }
  return faults;
}

}  // namespace poromina::engine
