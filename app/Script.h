#pragma once
// The headless driver's script: one command a line, '#' starts a comment.

#include <optional>
#include <string>
#include <vector>

namespace poromina::app {

struct ScriptLine {
  enum class Kind { Wait, Tap, TapWorld, TapObject, Click, Type, Select, WaitScene, Pause, Resume, Quit, Capture };
  Kind kind = Kind::Wait;
  int line_number = 0;
  std::string source;  // the line as written, for messages
  std::string target;  // object name or path, scene name, capture file name
  std::string text;    // typed text
  double x = 0.0;
  double y = 0.0;
  double seconds = 0.0;
  int index = 0;
};

// nullopt with "FILE:LINE: ..." when a line cannot be read.
std::optional<std::vector<ScriptLine>> parse_script(const std::string& text, const std::string& file_name,
                                                    std::string* error);

}  // namespace poromina::app
