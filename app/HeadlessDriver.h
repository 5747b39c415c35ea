#pragma once
// Drives the engine without a screen: runs frames (back to back on the
// virtual clock with --fast, paced by the real clock otherwise), carries out
// the script between frames and ends the run.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Script.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"

namespace poromina::app {

struct DriverOptions {
  bool fast = false;
  std::optional<double> seconds;
  std::vector<ScriptLine> script;
  std::string script_name = "script";
  bool until_quit = false;  // run on after the script until the backend asks to quit
  // Frames start on the target rate's beat (a window); otherwise a frame's
  // length is added after its work, as the headless runs have always done.
  bool keep_rate = false;
  // Asked between frames; a reason ends the run as `quit` does.
  std::function<std::optional<std::string>()> stop_requested;
};

class HeadlessDriver {
 public:
  // In fast mode `virtual_clock` is the engine's clock and is advanced here.
  HeadlessDriver(engine::Engine& engine, engine::VirtualClock* virtual_clock, const engine::Clock& clock,
                 DriverOptions options);

  // 0 after a normal end (the quit hooks have run); 2 when a script line
  // could not be carried out, with the reason in error().
  int run();
  const std::string& error() const { return error_; }
  // Why the run was stopped from outside (a signal), or empty.
  const std::string& stopped_by() const { return stopped_by_; }

  static constexpr double kFastFrameSeconds = 1.0 / 60.0;
  // A scripted drag moves over this many frames.
  static constexpr int kDragFrames = 20;

 private:
  enum class LineResult { Done, Waiting, Quit, Failed };

  LineResult carry_out(const ScriptLine& line);
  LineResult press_at(engine::Vec2 point);
  LineResult fail(const ScriptLine& line, const std::string& why);
  engine::GameObject* find_target(const std::string& name_or_path) const;
  bool time_is_up() const;
  bool stop_was_requested();
  void next_frame();
  void step_frame();

  engine::Engine& engine_;
  engine::VirtualClock* virtual_clock_ = nullptr;
  const engine::Clock& clock_;
  DriverOptions options_;
  std::size_t next_line_ = 0;
  bool line_started_ = false;
  double line_started_at_ = 0.0;
  // Frames a tap still needs: 2 before the frame it begins in, 1 before the
  // frame it ends in. The run does not end while a tap is under way.
  int tap_frames_left_ = 0;
  int next_finger_ = 0;
  // A drag under way: the finger moves a step each frame to `drag_to`, then
  // lifts unless it holds.
  struct Drag {
    int finger = -1;
    engine::Vec2 from{};
    engine::Vec2 to{};
    int step = 0;
    bool hold = false;
  };
  std::optional<Drag> drag_;
  void drag_step();
  double next_frame_at_ = 0.0;
  std::string error_;
  std::string stopped_by_;
};

}  // namespace poromina::app
