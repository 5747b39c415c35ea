#pragma once
// What a backend (the headless recorder, a window) gives the engine: input,
// presentation of the frame, sound output and the phone's system services.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/engine/CaptureOperation.h"
#include "platform/engine/Math.h"
#include "platform/engine/Picture.h"
#include "platform/engine/ui/TextMetrics.h"

namespace poromina::engine {

class Input;

// A screen rectangle in pixels, origin at the bottom-left corner.
struct ScreenRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// How big and how a drawn item looks beyond its centre; a window reads it,
// the headless recorder keeps it.
struct DrawShape {
  Vec2 size{};              // screen pixels; zero: the picture's own size
  Vec2 scale{1.0f, 1.0f};   // a sprite's world scale (negative x mirrors)
  float pixels_per_unit = 0.0f;  // screen pixels per world unit (sprites)
  int font_size = 0;        // screen pixels (texts)
  TextRole text_role = TextRole::Label;  // how a text fits its rectangle (texts)
  float ui_scale = 1.0f;     // screen pixels per canvas unit (UI items): a sliced border's scale
  bool keep_aspect = false;  // a picture drawn at its own shape, as large as fits the rectangle
  float fill_amount = 1.0f;  // a meter filled part-way from the left
  bool pressed = false;      // a button a finger holds down
  bool control = false;      // a button, input field or dropdown: something to press
  bool keep_end = false;     // a text on one line at its size, its end in view (typing)
  bool overlay = false;      // drawn over everything else (an open list)
  bool clipped = false;      // drawn only inside `clip` (a scroll view)
  ScreenRect clip{};
  std::string animation;     // the playing clip's name; frames "<clip>_<n>"
  float animation_progress = 0.0f;  // clip laps played (1 = one whole clip)
  bool animation_loops = true;
};

// What a camera clears and where the world is drawn.
struct CameraView {
  ScreenRect viewport{};
  Color background{0.0f, 0.0f, 0.0f, 1.0f};
  float depth = 0.0f;
  bool clears = true;
  bool main = false;
};

// One thing the frame shows, in the order it is drawn.
struct DrawItem {
  enum class Kind { Text, Image, Sprite };
  Kind kind = Kind::Image;
  std::string path;
  std::string content;  // the text, or the picture's name
  Vec2 screen_position{};
  int sorting_order = 0;  // sprites: their order; UI: their canvas's
  Color color{};
  bool flip_x = false;  // a sprite drawn mirrored
  std::shared_ptr<const Picture> picture{};  // a run-time picture instead of the named one
  DrawShape shape{};
};

class Camera;

struct DrawList {
  std::vector<DrawItem> items;
  std::vector<CameraView> cameras;
  // The frame's main camera, looked up once for every world object drawn.
  const Camera* camera = nullptr;
};

struct PlayedSound {
  std::string object_name;
  std::string clip;
  float volume = 1.0f;
  bool one_shot = false;
  bool loop = false;
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual void play(const PlayedSound& sound) = 0;
  virtual void stop(std::string_view object_name) = 0;
  // The volume of what the object plays now changed.
  virtual void set_volume(std::string_view /*object_name*/, float /*volume*/) {}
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
  // Writes the frame as drawn into a PNG at `path`, a frame or more later,
  // and then finishes `done` (failed, with why, when it could not).
  virtual void capture_screen(const std::string& path, std::shared_ptr<CaptureOperation> done) = 0;
  virtual void share(const ShareRequest& request) = 0;
  // A desktop puts what is shared on the clipboard instead of a share sheet;
  // the game then tells the player it was copied.
  virtual bool shares_to_clipboard() const { return false; }
  // The system's digit grouping where the backend knows it better than the
  // process's locale (a browser's language): the separator and the group
  // sizes as std::numpunct gives them. False leaves both untouched.
  virtual bool digit_grouping(std::string& /*separator*/, std::string& /*sizes*/) const { return false; }
  virtual ScreenSize screen_size() const = 0;
  // How texts measure when drawn; without a font, an estimate.
  virtual const TextMetrics& text_metrics() const { return estimated_text_metrics(); }
  // The window was closed or the platform asked the app to end.
  virtual bool quit_requested() const = 0;
  // Idles until the next frame is due, `seconds` from now; a window waits
  // in its event queue. Frames keep their rate: the game counts frames.
  virtual void wait_for_frame(double seconds) {
    if (seconds > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
};

}  // namespace poromina::engine
