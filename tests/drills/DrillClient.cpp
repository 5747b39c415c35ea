/*
 * Runs the headless client as a child process on a script and turns its trace file into JSON
 * events while the client is still writing it. Waiting and listing share one list of events, which
 * grows by the new bytes of the trace at each call. The waits also share one scan position, so a
 * drill must wait for events in the order the trace holds them.
 */
#include "tests/drills/DrillClient.h"

#include <signal.h>

#include <fstream>
#include <thread>

namespace poromina::drills {

DrillClient::DrillClient(const std::filesystem::path& folder, const std::string& script, const std::string& status_url,
                         const std::vector<std::string>& extra_args)
    : folder_(folder), trace_file_(folder / "trace.jsonl") {
  std::ofstream(folder / "script.txt") << script;
  std::ofstream(folder / "config.toml") << "";
  // Reading starts at offset 0, so a trace left by an earlier client on this folder would pass for
  // this run's events.
  std::filesystem::remove(trace_file_);
  std::vector<std::string> argv{POROMINA_EXE,       "--headless",
                                "--lang",           "en",
                                "--seed",           "1",
                                "--data-dir",       (folder / "client").string(),
                                "--config",         (folder / "config.toml").string(),
                                "--script",         (folder / "script.txt").string(),
                                "--trace",          trace_file_.string(),
                                "--status-url",     status_url};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  child_ = e2e::ChildProcess::spawn(argv, folder / "client.out", folder / "client.err", &error_);
}

void DrillClient::read_new_events() {
  std::ifstream in(trace_file_, std::ios::binary);
  if (!in) return;
  in.seekg(read_offset_);
  std::string chunk((std::istreambuf_iterator<char>(in)), {});
  read_offset_ += static_cast<std::streamoff>(chunk.size());
  // The client may be halfway through a line: the part after the last newline stays here until a
  // later read brings the rest.
  partial_line_ += chunk;
  std::size_t start = 0;
  for (std::size_t end; (end = partial_line_.find('\n', start)) != std::string::npos; start = end + 1) {
    // Parsing without exceptions turns a malformed line into a discarded value. It is stored all
    // the same, so users of events() must skip those.
    if (end > start) events_.push_back(Event::parse(partial_line_.substr(start, end - start), nullptr, false));
  }
  partial_line_.erase(0, start);
}

std::optional<Event> DrillClient::wait_for(const std::function<bool(const Event&)>& match,
                                           std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    read_new_events();
    for (; scanned_ < events_.size(); ++scanned_) {
      // Stepping past the match keeps the next wait from finding the same event again. Events
      // passed over on the way are not offered again either.
      if (!events_[scanned_].is_discarded() && match(events_[scanned_])) return events_[scanned_++];
    }
    // The deadline is checked after the scan, so even a limit of zero looks at the trace once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<int> DrillClient::wait_exit(std::chrono::milliseconds limit) {
  if (!child_) return std::nullopt;
  const auto status = child_->wait_for(limit);
  read_new_events();
  return status;
}

void DrillClient::kill_hard() {
  if (!child_) return;
  child_->send_signal(SIGKILL);
  child_->wait_for(std::chrono::seconds(10));
}

const std::vector<Event>& DrillClient::events() {
  read_new_events();
  return events_;
}

std::string DrillClient::stderr_text() const { return e2e::read_file(folder_ / "client.err"); }

std::function<bool(const Event&)> scene_is(const std::string& name) {
  return [name](const Event& e) { return e.value("event", "") == "scene" && e.value("name", "") == name; };
}

std::function<bool(const Event&)> info_code(int code) {
  return [code](const Event& e) {
    return e.value("event", "") == "native" && e.value("call", "") == "network_info" && e.value("result", 0) == code;
  };
}

}  // namespace poromina::drills
