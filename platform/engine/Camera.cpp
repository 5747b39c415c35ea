/*
 * Maps between screen pixels and world units for an orthographic view and reports that view to the
 * frame. The viewport is kept as fractions of the screen, so it is scaled to pixels first; the
 * object's world position is the view's centre. Both mappings take their scale from the viewport's
 * height for x and y alike, which makes them inverses while that height and orthographic_size_ are
 * positive.
 */
#include "platform/engine/Camera.h"

#include "platform/engine/Engine.h"

namespace poromina::engine {

void Camera::set_fixed_aspect(float aspect) {
  fixed_aspect_ = aspect;
  has_fixed_aspect_ = true;
}

float Camera::aspect() const {
  if (has_fixed_aspect_) return fixed_aspect_;
  const ScreenSize s = engine().screen_size();
  const float h = static_cast<float>(s.height) * viewport_.height;
  // On 800x600 with a viewport of half the width, 400 / 600 gives 0.67; a height of 0 gives 1.
  return h > 0.0f ? static_cast<float>(s.width) * viewport_.width / h : 1.0f;
}

Vec3 Camera::screen_to_world(Vec3 screen) const {
  const ScreenSize s = engine().screen_size();
  const float vx = viewport_.x * static_cast<float>(s.width);
  const float vy = viewport_.y * static_cast<float>(s.height);
  const float vw = viewport_.width * static_cast<float>(s.width);
  const float vh = viewport_.height * static_cast<float>(s.height);
  // orthographic_size_ is half the view's height: with size 5 and 600 pixels a pixel is 1/60 unit,
  // so x = 700 on a full 800-wide view lies 5 units right of the eye.
  const float units_per_pixel = vh > 0.0f ? 2.0f * orthographic_size_ / vh : 0.0f;
  const Vec3 eye = game_object().world_position();
  return {eye.x + (screen.x - vx - vw / 2.0f) * units_per_pixel, eye.y + (screen.y - vy - vh / 2.0f) * units_per_pixel,
          screen.z};
}

Vec2 Camera::world_to_screen(Vec3 world) const {
  const ScreenSize s = engine().screen_size();
  const float vx = viewport_.x * static_cast<float>(s.width);
  const float vy = viewport_.y * static_cast<float>(s.height);
  const float vw = viewport_.width * static_cast<float>(s.width);
  const float vh = viewport_.height * static_cast<float>(s.height);
  // A size of 0 or less puts every point at the viewport's centre instead of dividing by zero.
  const float pixels_per_unit = orthographic_size_ > 0.0f ? vh / (2.0f * orthographic_size_) : 0.0f;
  const Vec3 eye = game_object().world_position();
  return {vx + vw / 2.0f + (world.x - eye.x) * pixels_per_unit, vy + vh / 2.0f + (world.y - eye.y) * pixels_per_unit};
}

float Camera::pixels_per_unit() const {
  const float vh = viewport_.height * static_cast<float>(engine().screen_size().height);
  return orthographic_size_ > 0.0f ? vh / (2.0f * orthographic_size_) : 0.0f;
}

void Camera::draw(DrawList& frame) const {
  const ScreenSize s = engine().screen_size();
  const auto w = static_cast<float>(s.width);
  const auto h = static_cast<float>(s.height);
  CameraView view;
  view.viewport = {viewport_.x * w, viewport_.y * h, viewport_.width * w, viewport_.height * h};
  view.background = background_;
  view.depth = depth_;
  view.clears = rendering_.clear_mode == ClearMode::SolidColor || rendering_.clear_mode == ClearMode::Skybox;
  view.main = game_object().tag() == "MainCamera";
  frame.cameras.push_back(view);
}

}  // namespace poromina::engine
