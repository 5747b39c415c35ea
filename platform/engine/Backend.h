#pragma once
// What a backend (the headless recorder, a window) gives the engine: input,
// presentation of the frame, sound output and the phone's system services.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Picture.h"

namespace poromina::engine {

class Input;

// One thing the frame shows, in the order it is drawn.
struct DrawItem {
  enum class Kind { Text, Image, Sprite };
  Kind kind = Kind::Image;
  std::string path;
  std::string content;  // the text, or the picture's name
  Vec2 screen_position{};
  int sorting_order = 0;
  Color color{};
  bool flip_x = false;  // a sprite drawn mirrored
  std::shared_ptr<const Picture> picture;  // a run-time picture instead of the named one
};

class Camera;

struct DrawList {
  std::vector<DrawItem> items;
  // The frame's main camera, looked up once for every world object drawn.
  const Camera* camera = nullptr;
};

struct PlayedSound {
  std::string object_name;
  std::string clip;
  float volume = 1.0f;
  bool one_shot = false;
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual void play(const PlayedSound& sound) = 0;
  virtual void stop(std::string_view object_name) = 0;
};

// What the share sheet is handed.
struct ShareRequest {
  std::string text;
  std::string link;
  std::string image_path;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Feeds this frame's pointer events into the input before the frame runs.
  virtual void poll_input(Input& input) = 0;
  virtual bool wants_draw_list() const = 0;
  virtual void present(const DrawList& frame) = 0;
  virtual AudioDevice& audio() = 0;
  // Only called with http and https URLs (the engine refuses the rest).
  virtual void open_url(std::string_view url) = 0;
  // Writes the frame as drawn into a PNG at `path`, a frame or more later.
  virtual void capture_screen(const std::string& path) = 0;
  virtual void share(const ShareRequest& request) = 0;
  virtual ScreenSize screen_size() const = 0;
  // The window was closed or the platform asked the app to end.
  virtual bool quit_requested() const = 0;
};

}  // namespace poromina::engine
