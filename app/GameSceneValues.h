#pragma once
// The game scene's tunable values. docs/gamescene.md says why each is what it is.

#include "platform/engine/Math.h"

namespace poromina::app::game_scene_values {

inline constexpr int kFrameRate = 60;

// The camera shows 10 world units of height (orthographic size 5) at 9:16,
// so x from -2.81 to 2.81 and y from -5 to 5; the top panels and the button
// row take y above 3.7 and below -3.9. Goblins keep inside this box.
// map_y_min + map_y_max <= 0 keeps y + map_y_min <= 0 on the whole map, so a
// lower goblin always gets the higher drawing order.
inline constexpr float kMapXMin = -2.3f;
inline constexpr float kMapXMax = 2.3f;
inline constexpr float kMapYMin = -3.4f;
inline constexpr float kMapYMax = 2.6f;

inline constexpr int kGoblinNum = 30;
inline constexpr float kGoblinSpeed = 0.6f;     // world units per second
inline constexpr int kProbabilityWait = 70;     // percent of idle checks that stay idle
inline constexpr float kGoblinFallSeconds = 1.5f;

// Chat: seconds between two messages, and the countdown a fresh scene starts
// with (0: the first message may go at once).
inline constexpr int kChatTime = 10;
inline constexpr int kChatCurrentTime = 0;

// The UI's canvas is 720 x 1280 units over the camera's 5.625 x 10 world
// units: 128 canvas units a world unit. The canvas is scaled by its inverse,
// so a UI element's world position is in the camera's units.
inline constexpr float kCanvasUnitsPerWorldUnit = 128.0f;

// The god button rests at world x 2.0 (its right edge at canvas x 316, inside
// the 360 of the screen's half width) and is parked at 4.0, out of sight.
// At 0.03 a frame the slide takes 67 frames and ends at 1.99, left of the
// stop, so a click on the resting button is taken.
inline constexpr float kGodPosition = 2.0f;
inline constexpr float kGodOffPosition = 4.0f;
inline constexpr float kGodButtonY = 3.06f;

}  // namespace poromina::app::game_scene_values
