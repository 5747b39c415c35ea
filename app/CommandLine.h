#pragma once
// The poromina command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

namespace poromina::app {

struct CommandLine {
  bool headless = false;
  bool fast = false;
  std::optional<std::uint64_t> seed;
  std::string data_dir;   // empty: the user's data folder
  std::string config_file;  // empty: the default settings file
  std::optional<engine::SystemLanguage> language;
  engine::ScreenSize screen{1080, 1920};
  bool screen_set = false;        // --screen given (the window's size too)
  bool software_renderer = false;  // --software: the window draws without the GPU
  std::string script_file;
  std::string trace_file;
  std::optional<double> seconds;
  std::optional<std::string> status_url;
  std::vector<std::string> settings_overrides;  // KEY=VALUE
  bool help = false;
  bool version = false;
};

// nullopt with a message naming the bad option.
std::optional<CommandLine> parse_command_line(const std::vector<std::string>& args, std::string* error);
std::string usage_text();

}  // namespace poromina::app
