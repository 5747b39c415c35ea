#include "tools/load/ProcessUsage.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace poromina::load {
namespace {

double status_kib(const std::string& status, const std::string& field) {
  const auto at = status.find(field + ":");
  if (at == std::string::npos) return 0;
  std::istringstream in(status.substr(at + field.size() + 1));
  double kib = 0;
  in >> kib;
  return kib;
}

}  // namespace

std::optional<ProcessUsage> read_process_usage(int pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  // The command name may hold spaces; the fields after it are plain.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::string skip;
  // After the name: state(3) ... utime(14) stime(15) ... num_threads(20).
  for (int field = 3; field < 14; ++field) fields >> skip;
  double utime = 0;
  double stime = 0;
  fields >> utime >> stime;
  for (int field = 16; field < 20; ++field) fields >> skip;
  int threads = 0;
  fields >> threads;
  if (!fields) return std::nullopt;

  std::ifstream status_file("/proc/" + std::to_string(pid) + "/status");
  const std::string status((std::istreambuf_iterator<char>(status_file)), std::istreambuf_iterator<char>());
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return ProcessUsage{(utime + stime) / ticks, status_kib(status, "VmRSS") / 1024.0,
                      status_kib(status, "VmHWM") / 1024.0, threads};
}

double machine_load() {
  std::ifstream in("/proc/loadavg");
  double load = -1;
  in >> load;
  return load;
}

}  // namespace poromina::load
