#pragma once
// The headless client as a child process on the real clock, with its own
// folder for the script, an empty settings file, the data and the trace.
// Several can run at once against one server.

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/ChildProcess.h"

namespace poromina::e2e {

struct ClientRun {
  std::optional<int> status;
  std::string err;
  std::vector<nlohmann::json> trace;
};

// What goes into the client's folder besides the script.
struct ClientSetup {
  std::string settings;                // the settings file's text; empty: no settings at all
  std::string data_folder = "client";  // under the folder
};

class ClientProcess {
 public:
  // Starts the client on `script`; an empty status URL means the embedded server.
  ClientProcess(const std::filesystem::path& folder, const std::string& script, const std::string& status_url,
                const std::vector<std::string>& extra_args = {}, const ClientSetup& setup = {});
  // Waits for the end (the child is killed past the limit) and reads what it wrote.
  ClientRun finish(std::chrono::seconds limit = std::chrono::seconds(60));
  std::filesystem::path data_dir() const { return folder_ / data_folder_; }
  bool started() const { return child_ != nullptr; }
  const std::string& error() const { return error_; }
  // The exit status, as ChildProcess gives it; nullopt when it never started or is still running.
  std::optional<int> wait_for(std::chrono::milliseconds limit) { return child_ ? child_->wait_for(limit) : std::nullopt; }
  void send_signal(int number) const {
    if (child_) child_->send_signal(number);
  }

 private:
  std::filesystem::path folder_;
  std::string data_folder_;
  std::unique_ptr<ChildProcess> child_;
  std::string error_;
};

ClientRun run_client(const std::filesystem::path& folder, const std::string& script, const std::string& status_url);

}  // namespace poromina::e2e
