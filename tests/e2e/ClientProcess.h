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

class ClientProcess {
 public:
  // Starts the client on `script`; an empty status URL means the embedded server.
  ClientProcess(const std::filesystem::path& folder, const std::string& script, const std::string& status_url,
                const std::vector<std::string>& extra_args = {});
  // Waits for the end (the child is killed past the limit) and reads what it wrote.
  ClientRun finish(std::chrono::seconds limit = std::chrono::seconds(60));
  std::filesystem::path data_dir() const { return folder_ / "client"; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<ChildProcess> child_;
  std::string error_;
};

ClientRun run_client(const std::filesystem::path& folder, const std::string& script, const std::string& status_url);

}  // namespace poromina::e2e
