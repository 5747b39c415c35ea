#pragma once
// CPU time and memory of another process on this machine, from /proc.

#include <map>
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
// CPU seconds so far of each of the process's threads, summed by thread name.
std::map<std::string, double> read_thread_cpu(int pid);
// The 1-minute load average of the machine, or -1.
double machine_load();

}  // namespace poromina::load
