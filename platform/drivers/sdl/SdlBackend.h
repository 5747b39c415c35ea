#pragma once
// The desktop window on SDL2: a resizable window with a software or
// hardware renderer, touches and the mouse as fingers, the UI's keyboard
// and input-method typing, app pause and quit from the window, sound on
// SDL_mixer, screen captures as PNG and a desktop share sheet.

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/LogSink.h"
#include "platform/drivers/shared/FingerSlots.h"
#include "platform/drivers/sdl/FramePainter.h"
#include "platform/drivers/sdl/SdlAudio.h"
#include "platform/drivers/sdl/SpriteBook.h"
#include "platform/drivers/sdl/TextPainter.h"
#include "platform/engine/Backend.h"

namespace poromina::engine {
class Engine;
class Input;
}  // namespace poromina::engine

namespace poromina::drivers {

// How many presented frames were drawn; the rest showed nothing new.
struct PaintStats {
  std::uint64_t presented = 0;
  std::uint64_t painted = 0;
};

struct SdlOptions {
  engine::ScreenSize window{540, 960};
  std::string title = "Poromina";
  bool software_renderer = false;
  // Take a GL drawn by the processor (llvmpipe) over the software renderer;
  // only for measuring it.
  bool accept_software_gl = false;
  // On the software renderer, blit surfaces straight into the window's;
  // false draws textures through the renderer as on a GL (for tests).
  bool blit_surfaces = true;
  std::filesystem::path assets;  // empty: asset_folder()
};

class SdlBackend final : public engine::Backend {
 public:
  // Null with the reason when there is no display to open a window on, or
  // no font with Japanese glyphs.
  static std::unique_ptr<SdlBackend> create(const SdlOptions& options, platform::LogSink log, std::string* error);
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;
  ~SdlBackend() override;

  // The engine whose UI takes the window's typing and whose components
  // hear pause and resume. The UI pointer is turned on.
  void attach(engine::Engine& engine);

  void poll_input(engine::Input& input) override;
  bool wants_draw_list() const override { return true; }
  void present(const engine::DrawList& frame) override;
  engine::AudioDevice& audio() override { return *audio_; }
  void open_url(std::string_view url) override;
  engine::ScreenSize screen_size() const override;
  const engine::TextMetrics& text_metrics() const override { return *texts_; }
  bool quit_requested() const override { return quit_; }
  void wait_for_frame(double seconds) override;

  // Written after the next frame is drawn; a failure is logged.
  void capture_screen(const std::string& path, std::shared_ptr<engine::CaptureOperation> done) override;
  // A desktop has no share sheet: the text and link go to the clipboard and
  // the picture opens in the desktop's viewer.
  void share(const engine::ShareRequest& request) override;
  bool shares_to_clipboard() const override { return true; }

  // The last drawn frame's pixels, RGBA rows from the top (for tests).
  bool read_pixels(std::vector<std::uint8_t>& rgba, int& width, int& height) const;
  // For benchmarks: the renderer, to measure a bare copy on it, and its name
  // ("software", "opengl", ...).
  SDL_Renderer* renderer() const { return renderer_; }
  std::string renderer_name() const;
  const PaintStats& paint_stats() const { return stats_; }

 private:
  SdlBackend(platform::LogSink log);
  bool open(const SdlOptions& options, std::string* error);
  void handle(const SDL_Event& event, engine::Input& input);
  void handle_window(const SDL_WindowEvent& event);
  void handle_key(const SDL_KeyboardEvent& event);
  void handle_mouse(const SDL_Event& event, engine::Input& input);
  void handle_finger(const SDL_TouchFingerEvent& event, engine::Input& input);
  void handle_wheel(const SDL_MouseWheelEvent& event);
  void follow_text_focus();
  void write_captures();
  void set_paused(bool paused);
  engine::Vec2 from_window(int x, int y) const;

  platform::LogSink log_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<SpriteBook> sprites_;
  std::unique_ptr<TextPainter> texts_;
  std::unique_ptr<FramePainter> painter_;
  std::unique_ptr<SdlAudio> audio_;
  engine::Engine* engine_ = nullptr;
  struct PendingCapture {
    std::string path;
    std::shared_ptr<engine::CaptureOperation> done;
  };
  std::vector<PendingCapture> pending_captures_;
  PaintStats stats_{};
  // The window's picture was lost or resized: the next frame is drawn whole.
  bool repaint_ = true;
  // SDL finger ids are large; the game sees small ones, 0 left to the mouse.
  FingerSlots fingers_;
  bool mouse_down_ = false;
  bool typing_ = false;
  bool paused_ = false;
  bool quit_ = false;
  bool sdl_started_ = false;
  bool draws_surfaces_ = false;
};

}  // namespace poromina::drivers
