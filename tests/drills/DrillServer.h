#pragma once
// poromina-server as a child process for the drills, on loopback ports that
// the first start lets the server choose and that stay the same across a
// restart, so a client that keeps its status URL finds the server again
// after it was killed.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/ChildProcess.h"

namespace poromina::drills {

class DrillServer {
 public:
  static constexpr std::chrono::seconds kStartLimit{20};

  // `config` is the TOML the server reads (ports and data folder are set here).
  DrillServer(std::filesystem::path folder, std::string config = "");

  // Starts (again); false with error() when it does not serve in time. The
  // ports are known once the first start succeeded.
  bool start();
  void kill_hard();  // SIGKILL, and reaped
  std::optional<int> stop(int signal_number, std::chrono::milliseconds limit = std::chrono::seconds(15));

  std::uint16_t game_port() const { return game_port_; }
  std::uint16_t http_port() const { return http_port_; }
  // 0 unless the config sets game.websocket_listen.
  std::uint16_t websocket_port() const { return websocket_port_; }
  const std::filesystem::path& folder() const { return folder_; }
  // The log file of the current run.
  std::filesystem::path log_file() const { return folder_ / ("server-" + std::to_string(runs_) + ".log"); }
  std::string status_url() const;
  pid_t pid() const { return child_ ? child_->pid() : -1; }
  const std::string& error() const { return error_; }
  std::string log() const;  // every run's log, oldest first

 private:
  std::filesystem::path folder_;
  std::string config_;
  int runs_ = 0;
  std::uint16_t game_port_ = 0;
  std::uint16_t http_port_ = 0;
  std::uint16_t websocket_port_ = 0;
  std::unique_ptr<e2e::ChildProcess> child_;
  std::string error_;

  bool learn_ports(const std::filesystem::path& log_file);
};

// A blocking TCP connection from the loopback address `source` (127.0.0.2
// and so on are loopback too) to 127.0.0.1:`port`; -1 when it fails.
int connect_from(const char* source, std::uint16_t port);
// A connection from 127.0.0.1 whose receive buffer is small from the start,
// as a peer that does not read keeps it; -1 when it fails.
int connect_small_window(std::uint16_t port);

}  // namespace poromina::drills
