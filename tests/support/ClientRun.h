#pragma once
// Runs the built client headless as a child process and reads back what it
// wrote: exit status, standard error and the trace.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/TempFolder.h"

namespace poromina::testing {

struct ClientRunResult {
  int exit_status = -1;  // -1: did not exit normally
  std::string stderr_text;
  std::vector<nlohmann::json> trace;  // a line that is not JSON reads as discarded
};

inline std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::string read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<nlohmann::json> read_trace(const std::filesystem::path& file) {
  std::vector<nlohmann::json> events;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) events.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return events;
}

// `folder` receives the script, the settings file (empty unless given), the
// trace and the data folder. `options` go after the ones set here.
inline ClientRunResult run_client(const std::filesystem::path& folder, const std::string& script,
                                  const std::vector<std::string>& options = {}, const std::string& config = "") {
  const auto script_file = folder / "script.txt";
  const auto config_file = folder / "config.toml";
  const auto trace_file = folder / "trace.jsonl";
  const auto stderr_file = folder / "stderr.txt";
  std::ofstream(script_file, std::ios::binary) << script;
  std::ofstream(config_file, std::ios::binary) << config;
  std::string command = shell_quoted(POROMINA_EXE) + " --headless --fast --lang en --seed 1";
  command += " --data-dir " + shell_quoted((folder / "data").string());
  command += " --config " + shell_quoted(config_file.string());
  command += " --script " + shell_quoted(script_file.string());
  command += " --trace " + shell_quoted(trace_file.string());
  for (const std::string& o : options) {
    command += ' ';
    command += shell_quoted(o);
  }
  command += " 2> " + shell_quoted(stderr_file.string());
  const int status = std::system(command.c_str());
  ClientRunResult result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.stderr_text = read_whole(stderr_file);
  result.trace = read_trace(trace_file);
  return result;
}

}  // namespace poromina::testing
