#pragma once
// The headless client as a child process on the real clock, with its trace
// read while it runs, so a drill can act when the client reaches a point.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/ChildProcess.h"

namespace poromina::drills {

using Event = nlohmann::json;

class DrillClient {
 public:
  // Runs `script`; the data folder is `folder`/client and survives the run,
  // so a later client on the same folder is the same player.
  DrillClient(const std::filesystem::path& folder, const std::string& script, const std::string& status_url,
              const std::vector<std::string>& extra_args = {});

  bool started() const { return child_ != nullptr; }
  const std::string& error() const { return error_; }
  pid_t pid() const { return child_ ? child_->pid() : -1; }

  // Waits until a trace event matches; the events read so far stay in events().
  std::optional<Event> wait_for(const std::function<bool(const Event&)>& match, std::chrono::milliseconds limit);
  std::optional<int> wait_exit(std::chrono::milliseconds limit);
  void kill_hard();
  const std::vector<Event>& events();
  std::string stderr_text() const;

 private:
  void read_new_events();

  std::filesystem::path folder_;
  std::filesystem::path trace_file_;
  std::unique_ptr<e2e::ChildProcess> child_;
  std::string error_;
  std::vector<Event> events_;
  std::size_t scanned_ = 0;
  std::streamoff read_offset_ = 0;
  std::string partial_line_;
};

// Matchers for the trace.
std::function<bool(const Event&)> scene_is(const std::string& name);
std::function<bool(const Event&)> info_code(int code);

// The first-run answers of a new player from Japan, Tokyo.
inline constexpr const char* kFirstRun =
    "type inputfield1 Drill\nclick button1\nselect dropdown2 1\nclick button2\nselect dropdown3 13\nclick button3\n";

}  // namespace poromina::drills
