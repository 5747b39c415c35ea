#pragma once
// The headless driver's script: one command a line, '#' starts a comment.

#include <optional>
#include <string>
#include <vector>

namespace poromina::app {

struct ScriptLine {
  enum class Kind {
    Wait, Tap, TapWorld, TapObject, Click, Type, Select, WaitScene, Pause, Resume, Quit, Capture, Drag, Release, Wheel
  };
  Kind kind = Kind::Wait;
  int line_number = 0;
  std::string source;  // the line as written, for messages
  std::string target;  // object name or path, scene name, capture file name
  std::string text;    // typed text
  double x = 0.0;
  double y = 0.0;
  double to_x = 0.0;  // drag: where the finger goes
  double to_y = 0.0;
  bool hold = false;  // drag: the finger stays down until `release`
  double pixels = 0.0;  // wheel: positive shows what lies further down
  double seconds = 0.0;
  int index = 0;
};

// nullopt with "FILE:LINE: ..." when a line cannot be read.
std::optional<std::vector<ScriptLine>> parse_script(const std::string& text, const std::string& file_name,
                                                    std::string* error);

}  // namespace poromina::app
