/*
 * Plays a script against a running engine in turns: run() carries out lines until one has to wait,
 * then next_frame() lets time pass and steps the engine once. An unfinished line returns Waiting
 * and is tried again after that frame, so no line blocks the loop. Touches outlive the lines that
 * start them: a tap counts down in tap_frames_left_, a drag lives in drag_, and step_frame() moves
 * both on after the engine's step. carry_out() reads the same two fields to hold later lines back,
 * and run() reads them before it ends at the script's end.
 */
#include "app/HeadlessDriver.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/engine/Camera.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Dropdown.h"
#include "platform/engine/ui/InputField.h"

namespace poromina::app {

HeadlessDriver::HeadlessDriver(engine::Engine& engine, engine::VirtualClock* virtual_clock,
                               const engine::Clock& clock, DriverOptions options)
    : engine_(engine), virtual_clock_(virtual_clock), clock_(clock), options_(std::move(options)) {}

int HeadlessDriver::run() {
  // The scene's first frame runs before any line: a player cannot touch a
  // screen that has not been shown yet.
  if (engine_.frame_count() == 0) step_frame();
  bool quit = false;
  for (;;) {
    // These three end the run at once, even with lines left or a touch still down; the script's
    // own end, further below, lets touches finish first.
    if (time_is_up() || stop_was_requested() || engine_.backend().quit_requested()) break;
    // Carry out every line that does not need to wait, then run a frame.
    while (!quit && next_line_ < options_.script.size()) {
      const LineResult r = carry_out(options_.script[next_line_]);
      // This return skips engine_.quit(), so the quit hooks belong to the status 0 path; fail()
      // has already put the reason in error_.
      if (r == LineResult::Failed) return 2;
      if (r == LineResult::Quit) {
        quit = true;
        break;
      }
      if (r == LineResult::Waiting) break;
      ++next_line_;
      line_started_ = false;
    }
    // With a time limit set, running out of lines does not finish the script: frames go on until
    // time_is_up(). A quit line finishes it with or without a limit.
    const bool script_done = quit || (next_line_ >= options_.script.size() && !options_.seconds);
    if (script_done && tap_frames_left_ == 0 && !drag_ && !options_.until_quit) break;
    next_frame();
  }
  engine_.quit();
  return 0;
}

bool HeadlessDriver::stop_was_requested() {
  if (!options_.stop_requested) return false;
  std::optional<std::string> reason = options_.stop_requested();
  if (!reason) return false;
  stopped_by_ = std::move(*reason);
  return true;
}

// Compares the limit with the clock's own reading, not with the time since run() began.
bool HeadlessDriver::time_is_up() const { return options_.seconds && clock_.now() >= *options_.seconds; }

void HeadlessDriver::next_frame() {
  if (virtual_clock_ != nullptr) {
    virtual_clock_->advance(kFastFrameSeconds);
  } else if (!options_.keep_rate) {
    const int fps = engine_.target_frame_rate() > 0 ? engine_.target_frame_rate() : 60;
    std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / fps));
  } else {
    // Sleep to the next frame's time, so the frame's own work does not slow the rate.
    const int fps = engine_.target_frame_rate() > 0 ? engine_.target_frame_rate() : 60;
    const double now = clock_.now();
    // Missed beats are dropped, not caught up. At 60 fps with the last beat at 10.000 and now at
    // 10.005, the next beat is 10.0167 and the wait about 0.0117 s; with now at 10.050 the beat
    // becomes 10.050 and the frame runs at once.
    next_frame_at_ = std::max(next_frame_at_ + 1.0 / fps, now);
    if (next_frame_at_ > now) engine_.backend().wait_for_frame(next_frame_at_ - now);
  }
  step_frame();
}

// The engine steps before any release is sent, so a frame sees the finger down first. A tap goes
// from 2 to 1 with its release, then to 0 after the frame that sees it. The tap's finger is
// next_finger_ - 1 because carry_out() starts no other touch while the count is 2.
void HeadlessDriver::step_frame() {
  engine_.step();
  drag_step();
  if (tap_frames_left_ == 0) return;
  // A tap's touch begins in one frame and ends in the next.
  if (tap_frames_left_ == 2) engine_.input().release(next_finger_ - 1);
  --tap_frames_left_;
}

engine::GameObject* HeadlessDriver::find_target(const std::string& name_or_path) const {
  if (engine::GameObject* o = engine_.find(name_or_path)) return o;
  return engine_.find_with_tag(name_or_path);
}

// Steps 1 to 20 move the finger evenly: from x 100 to x 300 it is at 110 after the first and
// exactly at 300 after the twentieth. Step 21 lifts it, one frame later, so the engine has stepped
// with the finger at its goal. A held drag stays at 21 with drag_ set until a release line.
void HeadlessDriver::drag_step() {
  if (!drag_ || drag_->step > kDragFrames) return;
  ++drag_->step;
  if (drag_->step > kDragFrames) {
    if (!drag_->hold) {
      engine_.input().release(drag_->finger);
      drag_.reset();
    }
    return;
  }
  const float t = static_cast<float>(drag_->step) / static_cast<float>(kDragFrames);
  engine_.input().move(drag_->finger, {drag_->from.x + (drag_->to.x - drag_->from.x) * t,
                                       drag_->from.y + (drag_->to.y - drag_->from.y) * t});
}

HeadlessDriver::LineResult HeadlessDriver::fail(const ScriptLine& line, const std::string& why) {
  error_ = options_.script_name + ":" + std::to_string(line.line_number) + ": " + line.source + ": " + why;
  return LineResult::Failed;
}

HeadlessDriver::LineResult HeadlessDriver::press_at(engine::Vec2 point) {
  engine_.input().press(next_finger_++, point);
  tap_frames_left_ = 2;
  return LineResult::Done;
}

// Called again for the same line each time it was Waiting, so the start time is taken on the first
// call only; run() clears line_started_ once the line is done. Time spent behind a moving drag
// counts: at 1/60 s a frame, "wait 0.5" right after a drag includes the drag's 21 frames, about
// 0.35 s.
HeadlessDriver::LineResult HeadlessDriver::carry_out(const ScriptLine& line) {
  using K = ScriptLine::Kind;
  if (!line_started_) {
    line_started_ = true;
    line_started_at_ = clock_.now();
  }
  // One touch at a time: a tap waits until the previous one is released.
  const bool touches = line.kind == K::Tap || line.kind == K::TapWorld || line.kind == K::TapObject || line.kind == K::Drag;
  // A count of 1 does not block: the old finger is already released, so the next tap may begin in
  // the frame that ends the last one.
  if (touches && (tap_frames_left_ == 2 || drag_)) return LineResult::Waiting;
  // Nothing else happens while a drag's finger is still moving.
  if (drag_ && drag_->step <= kDragFrames) return LineResult::Waiting;
  switch (line.kind) {
    case K::Wait:
      return clock_.now() - line_started_at_ >= line.seconds ? LineResult::Done : LineResult::Waiting;
    case K::Tap:
      return press_at({static_cast<float>(line.x), static_cast<float>(line.y)});
    case K::TapWorld: {
      const engine::Camera* cam = engine_.main_camera();
      if (cam == nullptr) return fail(line, "there is no main camera");
      return press_at(cam->world_to_screen({static_cast<float>(line.x), static_cast<float>(line.y), 0.0f}));
    }
    case K::TapObject: {
      engine::GameObject* o = find_target(line.target);
      engine::Vec2 at{};
      if (o == nullptr) return fail(line, "no active object named " + line.target);
      if (!engine_.screen_point_of(*o, at)) return fail(line, "no screen point for " + line.target);
      return press_at(at);
    }
    case K::Click: {
      engine::GameObject* o = find_target(line.target);
      if (o == nullptr) return fail(line, "no active object named " + line.target);
      auto* button = o->get_component<engine::Button>();
      if (button == nullptr) return fail(line, line.target + " is not a button");
      // Presses the button directly, without a finger or a screen point, so unlike tap-object it
      // need not wait for an earlier tap.
      if (!button->click()) return fail(line, line.target + " cannot be pressed now");
      return LineResult::Done;
    }
    case K::Type: {
      engine::GameObject* o = find_target(line.target);
      auto* field = o ? o->get_component<engine::InputField>() : nullptr;
      if (field == nullptr) return fail(line, "no active input field named " + line.target);
      field->set_text(line.text);
      return LineResult::Done;
    }
    case K::Select: {
      engine::GameObject* o = find_target(line.target);
      auto* dropdown = o ? o->get_component<engine::Dropdown>() : nullptr;
      if (dropdown == nullptr) return fail(line, "no active dropdown named " + line.target);
      // The parser has refused negative indexes, so the upper bound is enough here: with three
      // options, 2 is the last and 3 fails.
      if (line.index >= static_cast<int>(dropdown->options().size())) {
        return fail(line, "option " + std::to_string(line.index) + " does not exist");
      }
      dropdown->set_value(line.index);
      return LineResult::Done;
    }
    case K::WaitScene:
      if (engine_.scene_name() == line.target) return LineResult::Done;
      // Tested after the scene name, so a scene that has started by the deadline's frame still
      // counts.
      if (clock_.now() - line_started_at_ >= line.seconds) {
        return fail(line, "scene " + line.target + " did not start in time");
      }
      return LineResult::Waiting;
    case K::Pause:
      engine_.pause(true);
      return LineResult::Done;
    case K::Resume:
      engine_.pause(false);
      return LineResult::Done;
    case K::Drag: {
      const engine::Vec2 from{static_cast<float>(line.x), static_cast<float>(line.y)};
      drag_ = Drag{next_finger_++, from, {static_cast<float>(line.to_x), static_cast<float>(line.to_y)}, 0, line.hold};
      engine_.input().press(drag_->finger, from);
      return LineResult::Done;
    }
    case K::Release:
      // A drag without hold has cleared drag_ by the time this line runs, so a release after it
      // fails.
      if (!drag_) return fail(line, "no finger is held down");
      engine_.input().release(drag_->finger);
      drag_.reset();
      return LineResult::Done;
    case K::Wheel:
      engine_.ui_pointer().wheel(engine_, {static_cast<float>(line.x), static_cast<float>(line.y)},
                                 static_cast<float>(line.pixels));
      return LineResult::Done;
    case K::Quit:
      return LineResult::Quit;
    case K::Capture:
      // The count of 1 set below makes step_frame() count down one frame without releasing a
      // finger, since a release needs a count of 2.
      engine_.capture_screen(line.target);
      // The capture is written when the next frame is drawn: the run lasts until then.
      if (tap_frames_left_ == 0) tap_frames_left_ = 1;
      return LineResult::Done;
  }
  return LineResult::Done;
}

}  // namespace poromina::app
