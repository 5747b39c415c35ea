#pragma once
// A backend without a window: it records what would be drawn, played and
// opened, and takes its pointer events from whoever drives it (the headless
// driver, a test).

#include <string>
#include <vector>

#include "platform/engine/Backend.h"
#include "platform/engine/Input.h"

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

class HeadlessBackend final : public engine::Backend {
 public:
  explicit HeadlessBackend(engine::ScreenSize screen) : screen_(screen) {}

  void poll_input(engine::Input& /*input*/) override {}
  bool wants_draw_list() const override { return record_frames_; }
  void present(const engine::DrawList& frame) override {
    last_frame_ = frame;
    ++frames_presented_;
  }
  engine::AudioDevice& audio() override { return audio_; }
  void open_url(std::string_view url) override { opened_urls_.emplace_back(url); }
  engine::ScreenSize screen_size() const override { return screen_; }
  bool quit_requested() const override { return false; }

  void set_record_frames(bool on) { record_frames_ = on; }
  const engine::DrawList& last_frame() const { return last_frame_; }
  std::size_t frames_presented() const { return frames_presented_; }
  const HeadlessAudio& audio_log() const { return audio_; }
  const std::vector<std::string>& opened_urls() const { return opened_urls_; }

 private:
  engine::ScreenSize screen_{};
  HeadlessAudio audio_;
  bool record_frames_ = false;
  engine::DrawList last_frame_;
  std::size_t frames_presented_ = 0;
  std::vector<std::string> opened_urls_;
};

}  // namespace poromina::drivers
