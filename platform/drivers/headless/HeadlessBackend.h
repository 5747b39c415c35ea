#pragma once
// A backend without a window: it records what would be drawn, played and
// opened, and takes its pointer events from whoever drives it (the headless
// driver, a test).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Backend.h"
#include "platform/engine/Input.h"
#include "platform/engine/Picture.h"

namespace poromina::drivers {

class HeadlessAudio final : public engine::AudioDevice {
 public:
  void play(const engine::PlayedSound& sound) override { played_.push_back(sound); }
  void stop(std::string_view object_name) override { stopped_.emplace_back(object_name); }
  const std::vector<engine::PlayedSound>& played() const { return played_; }
  const std::vector<std::string>& stopped() const { return stopped_; }

 private:
  std::vector<engine::PlayedSound> played_;
  std::vector<std::string> stopped_;
};

// Writes a captured frame; the app gives the PNG writer, a test may give its own.
using FrameWriter = std::function<bool(const engine::Picture&, const std::filesystem::path&, std::string* error)>;

class HeadlessBackend final : public engine::Backend {
 public:
  explicit HeadlessBackend(engine::ScreenSize screen) : screen_(screen) {}

  void poll_input(engine::Input& /*input*/) override {}
  bool wants_draw_list() const override { return record_frames_; }
  void present(const engine::DrawList& frame) override {
    last_frame_ = frame;
    ++frames_presented_;
    write_pending_captures();
  }
  engine::AudioDevice& audio() override { return audio_; }
  void open_url(std::string_view url) override { opened_urls_.emplace_back(url); }
  engine::ScreenSize screen_size() const override { return screen_; }
  // Nothing is drawn here, so a capture is a blank frame of the screen's size,
  // written when the next frame is presented.
  void capture_screen(const std::string& path, std::shared_ptr<engine::CaptureOperation> done) override {
    pending_captures_.push_back({path, std::move(done)});
  }
  void share(const engine::ShareRequest& request) override { shared_.push_back(request); }
  bool quit_requested() const override { return false; }
  bool shares_to_clipboard() const override { return shares_to_clipboard_; }
  void set_shares_to_clipboard(bool on) { shares_to_clipboard_ = on; }

  void set_record_frames(bool on) { record_frames_ = on; }
  const engine::DrawList& last_frame() const { return last_frame_; }
  std::size_t frames_presented() const { return frames_presented_; }
  const HeadlessAudio& audio_log() const { return audio_; }
  const std::vector<std::string>& opened_urls() const { return opened_urls_; }
  const std::vector<engine::ShareRequest>& shared() const { return shared_; }
  // Without a writer a capture fails at the next present.
  void set_frame_writer(FrameWriter writer) { frame_writer_ = std::move(writer); }
  const std::string& capture_error() const { return capture_error_; }

 private:
  engine::ScreenSize screen_{};
  HeadlessAudio audio_;
  bool record_frames_ = false;
  bool shares_to_clipboard_ = false;
  engine::DrawList last_frame_;
  std::size_t frames_presented_ = 0;
  std::vector<std::string> opened_urls_;
  std::vector<engine::ShareRequest> shared_;
  struct PendingCapture {
    std::string path;
    std::shared_ptr<engine::CaptureOperation> done;
  };
  std::vector<PendingCapture> pending_captures_;
  FrameWriter frame_writer_;
  std::string capture_error_;

  void write_pending_captures() {
    if (pending_captures_.empty()) return;
    engine::Picture blank;
    blank.width = screen_.width;
    blank.height = screen_.height;
    blank.rgba.assign(static_cast<std::size_t>(blank.width) * static_cast<std::size_t>(blank.height) * 4U, 0xFF);
    for (const PendingCapture& capture : pending_captures_) {
      const bool written = frame_writer_ && frame_writer_(blank, capture.path, &capture_error_);
      if (!frame_writer_) capture_error_ = "this backend has no frame writer";
      if (!capture.done) continue;
      if (written) {
        capture.done->succeed();
      } else {
        capture.done->fail(capture_error_);
      }
    }
    pending_captures_.clear();
  }
};

}  // namespace poromina::drivers
