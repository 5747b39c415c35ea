#pragma once
// The game in a browser page: the frame drawn on the page's canvas with its
// 2D context, texts by the browser's own fonts (Japanese glyphs included),
// sounds through Web Audio, touches and the mouse as fingers, typing through
// a real text box over the focused field (the phone's keyboard and its input
// method), pause and resume with the page's visibility, captures of the
// canvas as PNG, and the browser's share sheet or clipboard.
//
// The canvas's backing store is its CSS size times the device pixel ratio;
// screen_size() is that backing size. The page's script (web_backend.js)
// calls the on_* functions below between frames.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/LogSink.h"
#include "platform/drivers/shared/FingerSlots.h"
#include "platform/drivers/web/CanvasFrame.h"
#include "platform/drivers/web/PictureShelf.h"
#include "platform/drivers/web/WebAudio.h"
#include "platform/drivers/web/WebTextMetrics.h"
#include "platform/engine/Backend.h"

namespace poromina::engine {
class Engine;
class Input;
class InputField;
}  // namespace poromina::engine

namespace poromina::drivers {

class WebBackend final : public engine::Backend {
 public:
  explicit WebBackend(platform::LogSink log);
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;
  ~WebBackend() override;

  // The engine whose UI takes the page's typing and whose components hear
  // pause and resume. The UI pointer is turned on.
  void attach(engine::Engine& engine);

  void poll_input(engine::Input& input) override;
  bool wants_draw_list() const override { return true; }
  void present(const engine::DrawList& frame) override;
  engine::AudioDevice& audio() override { return audio_; }
  void open_url(std::string_view url) override;
  // The canvas as a PNG after the next frame is drawn; the page keeps it
  // (there is no file system to write `path` to) and says when it is ready.
  void capture_screen(const std::string& path, std::shared_ptr<engine::CaptureOperation> done) override;
  // The browser's share sheet where it has one, else the clipboard.
  void share(const engine::ShareRequest& request) override;
  bool shares_to_clipboard() const override { return !share_sheet_; }
  bool digit_grouping(std::string& separator, std::string& sizes) const override;
  engine::ScreenSize screen_size() const override { return screen_; }
  const engine::TextMetrics& text_metrics() const override { return metrics_; }
  bool quit_requested() const override { return false; }
  // The browser calls each frame; nothing may wait.
  void wait_for_frame(double /*seconds*/) override {}

  // --- from the page
  enum class PointerKind { Down = 0, Move = 1, Up = 2, Cancel = 3 };
  // `mouse`: the mouse (finger 0), else a touch or pen by its page id.
  // True when an Up lands on a field that takes typing: the page focuses
  // its text box at once, inside the tap, so that a phone shows its keyboard.
  bool on_pointer(PointerKind kind, bool mouse, int id, float x, float y);
  void on_wheel(float x, float y, float pixels);
  void on_typed(const std::string& box_text);
  void on_composing(const std::string& composition);
  void on_end_typing();
  void on_visibility(bool hidden);
  // The page is going away (a reload, a closed tab): the game quits as a
  // window's close does, so what it has not reported goes out with its goodbye.
  void on_page_hide();
  void on_resized(int width, int height);
  // A picture the frame uses arrived late: the next frame is drawn again.
  void on_repaint() { repaint_ = true; }
  // The page finished encoding the capture it was given `ticket` for.
  void on_capture_done(int ticket, bool ok, const std::string& why);

 private:
  struct PointerEvent {
    PointerKind kind = PointerKind::Down;
    int finger = 0;
    engine::Vec2 at{};
  };

  struct TextBoxPlace {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    int font_size = 28;
    bool operator==(const TextBoxPlace&) const = default;
  };
  TextBoxPlace text_box_place(const engine::InputField& field) const;
  void follow_text_focus();
  void paint(const std::vector<CanvasOp>& ops);

  platform::LogSink log_;
  engine::Engine* engine_ = nullptr;
  engine::ScreenSize screen_{};
  PictureShelf pictures_;
  WebTextMetrics metrics_;
  CanvasFrame frame_;
  WebAudio audio_;
  std::vector<CanvasOp> last_ops_;
  struct PendingCapture {
    std::string path;
    std::shared_ptr<engine::CaptureOperation> done;
  };
  std::vector<PendingCapture> pending_captures_;
  // Handed to the page, waiting for its encoder.
  std::map<int, std::shared_ptr<engine::CaptureOperation>> encoding_;
  int next_ticket_ = 1;
  std::vector<PointerEvent> pointer_events_;
  FingerSlots fingers_;
  bool mouse_down_ = false;
  bool repaint_ = true;
  bool share_sheet_ = false;
  std::string group_separator_;
  std::string group_sizes_;  // numpunct's form; empty: the page could not say
  bool paused_ = false;
  // The field the text box is over, and the text the box was last given.
  std::string typing_field_;
  std::string box_text_;
  TextBoxPlace box_place_{};
  bool composing_ = false;
  // Typed into the box after a tap focused it, before the field was.
  std::string early_typing_;
  int early_frames_ = 0;
  std::string scene_;
};

}  // namespace poromina::drivers
