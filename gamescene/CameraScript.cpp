/*
 * Computes the wanted ratio once at start, then compares the camera's aspect with it every frame
 * and sets the viewport again only when the two differ. The camera is taken from this component's
 * own object; when there is none, the background camera is still made but the viewport steps do
 * nothing.
 */
#include "gamescene/CameraScript.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"

namespace poromina {

namespace {

constexpr float kBackgroundDepth = -99.0f;

engine::CameraRendering background_rendering() {
  engine::CameraRendering r;
  r.field_of_view = 1.0f;
  r.far_clip_plane = 1.1f;
  r.near_clip_plane = 1.0f;
  r.culling_mask = 0;  // draws no object, only clears
  r.depth_texture = false;
  r.rendering_path = engine::RenderingPath::VertexLit;
  r.clear_mode = engine::ClearMode::SolidColor;
  r.occlusion_culling = false;
  return r;
}

}  // namespace

void CameraScript::start() {
  aspectRate = aspect.x / aspect.y;
  _camera = game_object().get_component<engine::Camera>();
  CreateBackgroundCamera();
  UpdateScreenRate();
}

// The background camera belongs to its scene: it is looked up there rather
// than remembered across scenes, so a new scene makes its own.
void CameraScript::CreateBackgroundCamera() {
  // A background camera found here is used as it stands: its colour, depth and settings are not
  // written again, so backgroundColor counts only for the script that makes it.
  if (engine::GameObject* existing = engine().find(kBackgroundCameraName)) {
    if (auto* cam = existing->get_component<engine::Camera>()) {
      _backgroundCamera = cam;
      return;
    }
  }
  engine::GameObject& o = engine().create_object(kBackgroundCameraName);
  auto& cam = o.add_component<engine::Camera>();
  cam.set_depth(kBackgroundDepth);
  cam.set_rendering(background_rendering());
  cam.set_background(backgroundColor.to_color());
  _backgroundCamera = &cam;
}

void CameraScript::UpdateScreenRate() {
  if (_camera == nullptr) return;
  const engine::ScreenSize screen = engine().screen_size();
  // The width is a divisor below, and a zero height would give a zero divisor in the second
  // branch.
  if (screen.width <= 0 || screen.height <= 0) return;
  const float base = aspect.y / aspect.x;
  const float now = static_cast<float>(screen.height) / static_cast<float>(screen.width);
  // For 9:16, base is 1.778. A 1536x2048 screen has now = 1.333, so c = 0.75 and the bars stand
  // left and right, each 0.125 wide. A 1125x2436 screen has now = 2.165, so c = 0.821 and the bars
  // lie above and below, each about 0.09 high.
  if (base > now) {
    const float c = now / base;
    _camera->set_viewport({(1.0f - c) * 0.5f, 0.0f, c, 1.0f});
  } else {
    const float c = base / now;
    _camera->set_viewport({0.0f, (1.0f - c) * 0.5f, 1.0f, c});
  }
}

bool CameraScript::IsChangeAspect() const { return _camera != nullptr && _camera->aspect() == aspectRate; }

void CameraScript::update() {
  if (IsChangeAspect() || _camera == nullptr) return;
  UpdateScreenRate();
  _camera->reset_aspect();
}

}  // namespace poromina
