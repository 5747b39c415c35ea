#pragma once
// redis-server as a child process on a free loopback port, its data in a
// folder of the test's, with the append-only file written every second.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/ChildProcess.h"

namespace poromina::sharedworld {

class RedisProcess {
 public:
  // With a password, Redis asks every client for it (requirepass, set in a
  // config file of the folder's). With `replica_of`, it replicates the
  // Redis on that loopback port.
  explicit RedisProcess(std::filesystem::path folder, std::string password = {}, int replica_of = 0);
  // Starts it (again) on the same port and folder; false with error() set.
  bool start();
  void kill();  // SIGKILL: what was not on disk yet is lost
  // SIGSTOP and SIGCONT: a Redis that hangs, and comes back with all it had.
  void freeze();
  void thaw();
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  const std::string& error() const { return error_; }

 private:
  bool answers_ping(std::chrono::milliseconds limit);

  std::filesystem::path folder_;
  std::string password_;
  int port_ = 0;
  std::unique_ptr<e2e::ChildProcess> child_;
  std::string error_;
};

}  // namespace poromina::sharedworld
