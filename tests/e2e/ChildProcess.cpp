/*
 * Starts a program with posix_spawn, its output sent to files, and polls both the process and
 * those files against steady-clock deadlines. The object that spawn hands out owns the pid until
 * the child is reaped. wait_for does the reaping and keeps the result in status_, which from then
 * on stops send_signal and the destructor from touching a pid the system may have given to another
 * process. The file readers need no process, so a test can follow a log while its writer still
 * runs.
 */
#include "tests/e2e/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace poromina::e2e {
namespace {

constexpr std::chrono::milliseconds kPoll{10};

// Folds the raw wait status into one number as a shell does: exit 3 gives 3, death by SIGKILL (9)
// gives 128 + 9 = 137.
int decoded_status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::spawn(const std::vector<std::string>& argv,
                                                  const std::filesystem::path& stdout_file,
                                                  const std::filesystem::path& stderr_file, std::string* error) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // posix_spawn finds the end of the arguments by this null; the other pointers borrow from argv,
  // which outlives the call.
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so the reason comes from rc and not from errno.
  if (rc != 0) {
    if (error) *error = argv[0] + ": " + std::strerror(rc);
    return nullptr;
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
  if (status_) return;
  ::kill(pid_, SIGKILL);
  int raw = 0;
  ::waitpid(pid_, &raw, 0);
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A kept status skips waitpid, which would fail for a child already reaped. Otherwise the child
  // is asked at least once, even with a limit of 0.
  while (!status_) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = decoded_status(raw);
      break;
    }
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPoll);
  }
  return status_;
}

void ChildProcess::send_signal(int number) const {
  if (!status_) ::kill(pid_, number);
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::string> wait_for_line(const std::filesystem::path& file, const std::string& marker,
                                         std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Each poll reads the file again from its start, so a line written before the call is found
    // too, and a limit of 0 still gets one full look.
    std::istringstream lines(read_file(file));
    for (std::string line; std::getline(lines, line);) {
      if (lines.eof()) break;  // not ended yet: the writer may be half-way through it
      const auto at = line.find(marker);
      if (at != std::string::npos) return line.substr(at + marker.size());
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace poromina::e2e
