#pragma once
// Where a UI element lies on the screen, for drawing and hit tests: its
// rectangle, the scroll view that clips it, and whether a finger holds it down.

#include "platform/engine/Backend.h"

namespace poromina::engine {

class GameObject;
class RectTransform;

ScreenRect screen_rect_of(const RectTransform& rect);
ScreenRect intersect(const ScreenRect& a, const ScreenRect& b);
bool rect_contains(const ScreenRect& rect, Vec2 point);
// The element's size, clip and pressed look; a zero size without a rectangle.
DrawShape ui_shape(const GameObject& object);

}  // namespace poromina::engine
