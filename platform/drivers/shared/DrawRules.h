#pragma once
// How every window draws the engine's draw list, whatever it draws with:
// the cameras' clear order, sprites at their art's scale, the pressed look
// of a held button, the shadow of light text, the border a sliced panel
// keeps.

#include <vector>

#include "platform/engine/Backend.h"

namespace poromina::drivers {

// Our pictures are drawn at 128 picture pixels a world unit.
inline constexpr float kArtPixelsPerUnit = 128.0f;
// A held button looks pushed in: darker and a little lower.
inline constexpr float kPressedShade = 0.78f;
inline constexpr float kPressedDrop = 3.0f;
// A text item without a size of its own.
inline constexpr int kDefaultFontSize = 24;
// The shadow under light text: its colour, and its alpha against the text's.
inline constexpr unsigned char kShadowRed = 30;
inline constexpr unsigned char kShadowGreen = 30;
inline constexpr unsigned char kShadowBlue = 40;
inline constexpr float kShadowAlpha = 0.7f;

// The frame's cameras in the order they clear (by depth); the main one's
// viewport in `world`, which sprites are clipped to (the whole screen
// when there is no main camera).
std::vector<engine::CameraView> cameras_in_order(const engine::DrawList& frame, engine::ScreenSize screen,
                                                 engine::ScreenRect* world);

// A sprite's drawn size from its picture's size and its world scale.
engine::Vec2 sprite_size(int picture_width, int picture_height, const engine::DrawShape& shape);

// Light text gets a soft shadow, so it reads over the bright map too; it
// lies this many pixels right and down.
bool casts_shadow(const engine::Color& text);
float shadow_offset(int font_size);

// The border a sliced picture keeps over a rectangle: its own `border` in
// picture pixels, less when the rectangle is smaller than two of them.
float slice_border(float border, float width, float height);

}  // namespace poromina::drivers
