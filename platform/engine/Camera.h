#pragma once
// An orthographic 2D camera. Screen pixels have their origin at the
// bottom-left corner; the viewport is a normalised rectangle of the screen.

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Drawable.h"
#include "platform/engine/Math.h"

namespace poromina::engine {

// How a camera renders; only a window backend reads these.
enum class ClearMode { Skybox, SolidColor, DepthOnly, Nothing };
enum class RenderingPath { UsePlayerSettings = -1, VertexLit = 0, Forward = 1, Deferred = 3 };

struct CameraRendering {
  float field_of_view = 60.0f;
  float near_clip_plane = 0.3f;
  float far_clip_plane = 1000.0f;
  std::uint32_t culling_mask = 0xFFFFFFFFu;  // layers drawn; 0 draws no object
  ClearMode clear_mode = ClearMode::Skybox;
  bool depth_texture = false;
  RenderingPath rendering_path = RenderingPath::UsePlayerSettings;
  bool occlusion_culling = true;
};

struct Viewport {
  float x = 0.0f;
  float y = 0.0f;
  float width = 1.0f;
  float height = 1.0f;
};

class Camera : public Component, public Drawable {
 public:
  float orthographic_size() const { return orthographic_size_; }
  void set_orthographic_size(float size) { orthographic_size_ = size; }
  const Viewport& viewport() const { return viewport_; }
  void set_viewport(Viewport viewport) { viewport_ = viewport; }
  const Color& background() const { return background_; }
  void set_background(Color color) { background_ = color; }
  float depth() const { return depth_; }
  void set_depth(float depth) { depth_ = depth; }
  // Width over height of the camera's picture on the current screen, or the
  // fixed aspect while one is set.
  float aspect() const;
  void set_fixed_aspect(float aspect);
  // The aspect follows the viewport again.
  void reset_aspect() { has_fixed_aspect_ = false; }
  const CameraRendering& rendering() const { return rendering_; }
  void set_rendering(const CameraRendering& rendering) { rendering_ = rendering; }

  Vec3 screen_to_world(Vec3 screen) const;
  Vec2 world_to_screen(Vec3 world) const;
  // Screen pixels per world unit.
  float pixels_per_unit() const;
  // What the camera clears and where it draws the world.
  void draw(DrawList& frame) const override;

 private:
  float orthographic_size_ = 5.0f;  // half the picture's height, world units
  Viewport viewport_{};
  Color background_{0.0f, 0.0f, 0.0f, 1.0f};
  float depth_ = -1.0f;
  CameraRendering rendering_{};
  float fixed_aspect_ = 1.0f;
  bool has_fixed_aspect_ = false;
};

}  // namespace poromina::engine
