/*
 * Starts a program as a child process, looked up through PATH, and collects its exit status on a
 * separate thread.
 */
#include "platform/drivers/desktop/DesktopOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace poromina::drivers {

bool spawn_detached(const std::string& program, const std::vector<std::string>& args, std::string* error) {
  // The array borrows the strings' buffers, so they must outlive the spawn call; the two extra
  // slots hold the program name and the closing null.
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    *error = "cannot start " + program + ": " + std::strerror(rc);
    return false;
  }
  // Reaped off the main thread, so the frame never waits for the opener.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

bool open_with_desktop(const std::string& target, std::string* error) {
  return spawn_detached("xdg-open", {target}, error);
}

}  // namespace poromina::drivers
