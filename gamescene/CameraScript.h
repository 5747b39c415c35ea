#pragma once
// Keeps a camera's picture at a fixed aspect ratio on any screen: the
// viewport shrinks to the largest centred rectangle of that ratio, and a
// background camera behind every other clears the whole screen to one
// colour, so that the bars show it. One background camera serves a scene;
// it goes with the scene.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace poromina {

namespace engine {
class Camera;
}

class CameraScript : public engine::Component {
 public:
  static constexpr const char* kBackgroundCameraName = "Background Color Camera";

  engine::Vec2 aspect{9.0f, 16.0f};  // width to height
  engine::Color32 backgroundColor{0, 0, 0, 255};
  float aspectRate = 0.0f;  // aspect.x / aspect.y
  engine::Camera* _camera = nullptr;
  // The scene's background camera, found or made at start.
  engine::Camera* _backgroundCamera = nullptr;

  void start() override;
  void update() override;

  void CreateBackgroundCamera();
  void UpdateScreenRate();
  // True when the camera's aspect already equals aspectRate, i.e. nothing changed.
  bool IsChangeAspect() const;
};

}  // namespace poromina
