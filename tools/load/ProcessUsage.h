#pragma once
// CPU time and memory of another process on this machine, from /proc.

#include <optional>
#include <string>

namespace poromina::load {

struct ProcessUsage {
  double cpu_seconds = 0;   // user + system so far
  double rss_mib = 0;       // resident now
  double peak_rss_mib = 0;  // highest resident so far
  int threads = 0;
};

std::optional<ProcessUsage> read_process_usage(int pid);
// The 1-minute load average of the machine, or -1.
double machine_load();

}  // namespace poromina::load
