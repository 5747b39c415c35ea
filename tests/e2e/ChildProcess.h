#pragma once
// A program run as a child process for a test, its output going to files.
// Every wait has a deadline, and a child still running when the object goes
// is killed, so a failing test never leaves a server behind or hangs.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace poromina::e2e {

class ChildProcess {
 public:
  // argv[0] is the program's path. nullptr with a reason when it cannot start.
  static std::unique_ptr<ChildProcess> spawn(const std::vector<std::string>& argv,
                                             const std::filesystem::path& stdout_file,
                                             const std::filesystem::path& stderr_file, std::string* error);
  ~ChildProcess();  // SIGKILL and reap, if still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit status, 128 + N after signal N; nullopt when still running at the deadline.
  std::optional<int> wait_for(std::chrono::milliseconds limit);
  void send_signal(int number) const;
  pid_t pid() const { return pid_; }

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}

  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Polls `file` until a line holds `marker`; the rest of that line after the
// marker, or nullopt at the deadline.
std::optional<std::string> wait_for_line(const std::filesystem::path& file, const std::string& marker,
                                         std::chrono::milliseconds limit);

std::string read_file(const std::filesystem::path& file);

}  // namespace poromina::e2e
