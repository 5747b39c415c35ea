/*
 * Writes a script and a settings file into a folder, starts the headless client on them and
 * gathers its exit status, stderr and trace. A failed spawn does not throw: it leaves child_ null
 * with the reason in error_, and the waiting and signalling methods check for that. File names are
 * fixed, so clients running at once need a folder each.
 */
#include "tests/e2e/ClientProcess.h"

#include <fstream>

#include "tests/support/ClientRun.h"

namespace poromina::e2e {

ClientProcess::ClientProcess(const std::filesystem::path& folder, const std::string& script,
                             const std::string& status_url, const std::vector<std::string>& extra_args,
                             const ClientSetup& setup)
    : folder_(folder), data_folder_(setup.data_folder) {
  // Both temporary streams close at the end of their statements, so the files are complete before
  // the client is spawned.
  std::ofstream(folder / "script.txt") << script;
  std::ofstream(folder / "config.toml") << setup.settings;
  // The real clock, not --fast: waits in the script are real time, as the server's are.
  std::vector<std::string> argv{POROMINA_EXE, "--headless", "--lang", "en", "--seed", "1",
                                "--data-dir", data_dir().string(), "--config", (folder / "config.toml").string(),
                                "--script", (folder / "script.txt").string(), "--trace",
                                (folder / "trace.jsonl").string()};
  if (!status_url.empty()) {
    argv.push_back("--status-url");
    argv.push_back(status_url);
  }
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  child_ = ChildProcess::spawn(argv, folder / "client.out", folder / "client.err", &error_);
}

ClientRun ClientProcess::finish(std::chrono::seconds limit) {
  ClientRun run;
  if (!child_) {
    run.err = error_;
    return run;
  }
  // Waiting comes first, so that the files are read after the client has stopped writing; past the
  // limit the status is nullopt and they hold what was written so far.
  run.status = child_->wait_for(limit);
  run.err = read_file(folder_ / "client.err");
  run.trace = testing::read_trace(folder_ / "trace.jsonl");
  return run;
}

ClientRun run_client(const std::filesystem::path& folder, const std::string& script, const std::string& status_url) {
  return ClientProcess(folder, script, status_url).finish();
}

}  // namespace poromina::e2e
