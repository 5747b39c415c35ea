#pragma once
// poromina-server as a child process on loopback, with free ports chosen by
// the system and read back from its log, so parallel tests never collide.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/ChildProcess.h"

namespace poromina::e2e {

class ServerProcess {
 public:
  static constexpr std::chrono::seconds kStartLimit{15};
  static constexpr std::chrono::seconds kStopLimit{15};

  // Starts the server with its world in `data_dir` and its log in
  // `folder`/server.log, and waits until the status file is served. Check
  // error() when status_url() is empty.
  ServerProcess(const std::filesystem::path& folder, const std::filesystem::path& data_dir,
                const std::vector<std::string>& extra_args = {});

  const std::string& status_url() const { return status_url_; }
  const std::string& error() const { return error_; }
  std::string log() const { return read_file(log_file_); }
  // Sends the signal and waits for the exit status; nullopt when it does not stop in time.
  std::optional<int> stop(int signal_number);

 private:
  std::filesystem::path log_file_;
  std::unique_ptr<ChildProcess> child_;
  std::string status_url_;
  std::string error_;
};

}  // namespace poromina::e2e
