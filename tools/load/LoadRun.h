#pragma once
// One run: the players are shared out over child processes (a process may
// hold only so many sockets), each child drives its share on one asio
// thread and sends back what it saw through a pipe, and the parent watches
// the server's process meanwhile.

#include <chrono>
#include <optional>
#include <string>

#include "tools/load/LoadOptions.h"
#include "tools/load/LoadStats.h"
#include "tools/load/ProcessUsage.h"

namespace poromina::load {

struct RunResult {
  LoadStats stats;
  double window_seconds = 0;            // the measured part, after the connects
  std::optional<double> server_cpu;     // cores used in the window (1.0 = one core)
  std::optional<ProcessUsage> server_before;  // before the first connect
  std::optional<ProcessUsage> server;   // at the end of the window
  std::map<std::string, double> server_thread_cpu;  // cores used in the window, by thread name
  double load_before = -1;
  double load_after = -1;
  double generator_cpu_seconds = 0;     // all children, whole run
  int failed_processes = 0;
};

// False (with a reason) when the run could not be started at all.
bool run_load(const LoadOptions& options, RunResult& out, std::string* error);

}  // namespace poromina::load
