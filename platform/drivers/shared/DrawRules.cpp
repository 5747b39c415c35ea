/*
 * Works out the numbers that the draw-list walk and the frame geometry share: camera order and
 * world clip, sprite size, text shadow and slice border. The functions keep no state, so each
 * result follows from the arguments alone.
 */
#include "platform/drivers/shared/DrawRules.h"

#include <algorithm>
#include <cmath>

namespace poromina::drivers {

std::vector<engine::CameraView> cameras_in_order(const engine::DrawList& frame, engine::ScreenSize screen,
                                                 engine::ScreenRect* world) {
  std::vector<engine::CameraView> cameras = frame.cameras;
  // Stable, so cameras of equal depth keep the frame's order and the later one's fill still lands
  // on top.
  std::stable_sort(cameras.begin(), cameras.end(), [](const auto& a, const auto& b) { return a.depth < b.depth; });
  *world = {0.0f, 0.0f, static_cast<float>(screen.width), static_cast<float>(screen.height)};
  // With several main cameras the last in depth order sets the clip.
  for (const auto& cam : cameras) {
    if (cam.main) *world = cam.viewport;
  }
  return cameras;
}

engine::Vec2 sprite_size(int picture_width, int picture_height, const engine::DrawShape& shape) {
  // At 64 pixels a unit this is 64 / 128 = 0.5, so a picture 100 wide at scale 1 is drawn 50 wide.
  const float per_art_pixel = shape.pixels_per_unit > 0.0f ? shape.pixels_per_unit / kArtPixelsPerUnit : 1.0f;
  return {static_cast<float>(picture_width) * std::fabs(shape.scale.x) * per_art_pixel,
          static_cast<float>(picture_height) * std::fabs(shape.scale.y) * per_art_pixel};
}

bool casts_shadow(const engine::Color& text) { return 0.3f * text.r + 0.59f * text.g + 0.11f * text.b > 0.7f; }

float shadow_offset(int font_size) { return std::max(1.0f, static_cast<float>(font_size) / 16.0f); }

// Border 20 over 30 by 100 is scaled by min(1, 0.75, 2.5) to 15, so the two borders just fill the
// width. A zero `border` would divide by zero; slice_edges rules it out beforehand.
float slice_border(float border, float width, float height) {
  return border * std::min({1.0f, width / (2.0f * border), height / (2.0f * border)});
}

}  // namespace poromina::drivers
