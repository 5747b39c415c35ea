#pragma once
// What of the UI a player sees at a screen point: every picture and text
// the frame would draw there (within what clips it), and every element that
// takes pointers. A touch on any of it belongs to the UI, never to the
// world beneath, whether or not it lands on something pressable.

#include <vector>

#include "platform/engine/Backend.h"
#include "platform/engine/Math.h"
#include "platform/engine/ui/TextMetrics.h"

namespace poromina::engine {

class Engine;

// The item is UI (not the world's sprites) and shows: not clear, a text
// with something in it, a picture with a size.
bool ui_item_shows(const DrawItem& item);

// The part of the screen a UI item covers for touches; zero size when it
// does not show.
ScreenRect ui_cover_rect(const DrawItem& item, const TextMetrics& metrics);

// The UI items the frame would draw now, in drawing order.
std::vector<DrawItem> ui_items(const Engine& engine);

// A touch at the point lands on UI.
bool ui_covers(const Engine& engine, Vec2 point);

}  // namespace poromina::engine
