#include "platform/drivers/sdl/SdlBackend.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <filesystem>

#include "platform/drivers/desktop/DesktopOpener.h"
#include "platform/drivers/sdl/RendererChoice.h"
#include "platform/engine/Engine.h"

namespace poromina::drivers {

std::unique_ptr<SdlBackend> SdlBackend::create(const SdlOptions& options, platform::LogSink log, std::string* error) {
  std::unique_ptr<SdlBackend> backend(new SdlBackend(std::move(log)));
  if (!backend->open(options, error)) return nullptr;
  return backend;
}

SdlBackend::SdlBackend(platform::LogSink log) : log_(std::move(log)) {}

bool SdlBackend::open(const SdlOptions& options, std::string* error) {
  std::string font_error;
  const std::optional<FontFile> font = find_japanese_font(&font_error);
  if (!font) {
    *error = font_error;
    return false;
  }
  // Taps on a touch screen come as finger events; the mouse events SDL
  // would make of them as well are ignored.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  // SIGINT and SIGTERM are the app's own (taken between frames); SDL keeps out.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const auto set = [](const char* name) {
    const char* v = SDL_getenv(name);
    return v != nullptr && *v != '\0';
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    *error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = std::string("no display to open a window on (") + SDL_GetError() + ")";
    return false;
  }
  sdl_started_ = true;
  // Without a display SDL falls back to drawing off screen; a player would
  // see nothing, so that counts as no display unless it was asked for.
  const std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !set("SDL_VIDEODRIVER")) {
    *error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY leads to one)";
    return false;
  }
  if (TTF_Init() != 0) {
    *error = std::string("the font library could not start: ") + TTF_GetError();
    return false;
  }
  IMG_Init(IMG_INIT_PNG);
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             options.window.width, options.window.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) {
    *error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  // The software renderer's window surface is the display's own shared
  // memory, not a texture SDL would draw through a GL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  bool software = options.software_renderer;
  if (!software && !options.accept_software_gl) {
    const std::string gl = gl_renderer_name();
    software = is_software_gl(gl);
    if (software && log_) log_("the GL is drawn by the processor (" + gl + "): drawing with the software renderer");
  }
  const Uint32 flags = software ? SDL_RENDERER_SOFTWARE : 0;
  renderer_ = SDL_CreateRenderer(window_, -1, flags);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    *error = std::string("cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  // Typing is on only while an input field is focused.
  SDL_StopTextInput();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  const std::filesystem::path assets = options.assets.empty() ? asset_folder() : options.assets;
  sprites_ = std::make_unique<SpriteBook>(assets / "sprites", log_);
  // The software renderer draws into the window's surface; blitting our own
  // surfaces there directly lets transparent runs be skipped (run-length
  // coding), which the renderer's textures do not.
  draws_surfaces_ = options.blit_surfaces && renderer_name() == "software";
  texts_ = std::make_unique<TextPainter>(renderer_, *font, draws_surfaces_);
  painter_ = std::make_unique<FramePainter>(renderer_, *sprites_, *texts_, draws_surfaces_);
  audio_ = std::make_unique<SdlAudio>(assets, log_);
  return true;
}

SdlBackend::~SdlBackend() {
  if (typing_) SDL_StopTextInput();
  audio_.reset();
  painter_.reset();
  texts_.reset();
  sprites_.reset();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (TTF_WasInit() != 0) TTF_Quit();
  IMG_Quit();
  if (sdl_started_) SDL_Quit();
}

void SdlBackend::attach(engine::Engine& engine) {
  engine_ = &engine;
  engine.ui_pointer().set_enabled(true);
}

engine::ScreenSize SdlBackend::screen_size() const {
  int w = 0;
  int h = 0;
  if (renderer_ == nullptr || SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return {1, 1};
  return {w, h};
}

std::string SdlBackend::renderer_name() const {
  SDL_RendererInfo info{};
  if (renderer_ == nullptr || SDL_GetRendererInfo(renderer_, &info) != 0 || info.name == nullptr) return "";
  return info.name;
}

void SdlBackend::present(const engine::DrawList& frame) {
  ++stats_.presented;
  // A capture needs the frame drawn; so does a window that lost its picture.
  SDL_Surface* surface = draws_surfaces_ ? SDL_GetWindowSurface(window_) : nullptr;
  if (draws_surfaces_ && surface == nullptr) {
    if (log_) log_(std::string("the window has no surface to draw into: ") + SDL_GetError());
    return;
  }
  if (!painter_->paint(frame, screen_size(), repaint_ || !pending_captures_.empty(), surface)) return;
  repaint_ = false;
  ++stats_.painted;
  write_captures();
  SDL_RenderPresent(renderer_);
}

void SdlBackend::capture_screen(const std::string& path, std::shared_ptr<engine::CaptureOperation> done) {
  pending_captures_.push_back({path, std::move(done)});
}

bool SdlBackend::read_pixels(std::vector<std::uint8_t>& rgba, int& width, int& height) const {
  const engine::ScreenSize s = screen_size();
  width = s.width;
  height = s.height;
  rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4U, 0);
  return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba.data(), width * 4) == 0;
}

// The frame just drawn, before it is shown: what the player sees.
void SdlBackend::write_captures() {
  if (pending_captures_.empty()) return;
  std::vector<std::uint8_t> rgba;
  int w = 0;
  int h = 0;
  const bool read = read_pixels(rgba, w, h);
  for (const PendingCapture& capture : pending_captures_) {
    const std::string& path = capture.path;
    SDL_Surface* surface = read ? SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4,
                                                                      SDL_PIXELFORMAT_ABGR8888)
                                : nullptr;
    const bool written = surface != nullptr && IMG_SavePNG(surface, path.c_str()) == 0;
    if (!written) {
      const std::string why = "cannot write the screen capture " + path + ": " + SDL_GetError();
      if (log_) log_(why);
      if (capture.done) capture.done->fail(why);
    } else if (capture.done) {
      capture.done->succeed();
    }
    if (surface != nullptr) SDL_FreeSurface(surface);
  }
  pending_captures_.clear();
}

void SdlBackend::open_url(std::string_view url) {
  std::string why;
  if (!open_with_desktop(std::string(url), &why) && log_) log_("cannot open a URL: " + why);
}

void SdlBackend::share(const engine::ShareRequest& request) {
  std::string text = request.text;
  if (!request.link.empty()) text += (text.empty() ? "" : " ") + request.link;
  if (SDL_SetClipboardText(text.c_str()) != 0 && log_) log_(std::string("cannot copy to the clipboard: ") + SDL_GetError());
  if (request.image_path.empty()) return;
  std::error_code ec;
  const std::filesystem::path image = std::filesystem::absolute(request.image_path, ec);
  if (ec || !std::filesystem::exists(image)) {
    if (log_) log_("the shared picture is not there: " + request.image_path);
    return;
  }
  // An absolute path cannot be read as an option of the opener.
  std::string why;
  if (!open_with_desktop(image.string(), &why) && log_) log_("cannot open the shared picture: " + why);
}

}  // namespace poromina::drivers
