/*
 * Launches the server with both listeners on port 0, then takes the status URL from the log line
 * that announces it; a failed spawn or a missed start limit leaves the URL empty and the reason in
 * error_.
 */
#include "tests/e2e/ServerProcess.h"

namespace poromina::e2e {

ServerProcess::ServerProcess(const std::filesystem::path& folder, const std::filesystem::path& data_dir,
                             const std::vector<std::string>& extra_args)
    : log_file_(folder / "server.log") {
  std::vector<std::string> argv{POROMINA_SERVER_EXE, "--listen", "127.0.0.1:0", "--http", "127.0.0.1:0",
                                "--data-dir", data_dir.string()};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  child_ = ChildProcess::spawn(argv, folder / "server.out", log_file_, &error_);
  if (!child_) return;
  const auto url = wait_for_line(log_file_, "status: serving HTTP at ", kStartLimit);
  if (url) {
    status_url_ = *url;
  } else {
    error_ = "the server did not start serving in time:\n" + log();
  }
}

std::optional<int> ServerProcess::stop(int signal_number) {
  // After a failed spawn there is no child to signal or wait for.
  if (!child_) return std::nullopt;
  child_->send_signal(signal_number);
  return child_->wait_for(kStopLimit);
}

}  // namespace poromina::e2e
