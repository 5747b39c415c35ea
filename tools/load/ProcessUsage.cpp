/*
 * Reads CPU time, memory and thread counts from the text files under /proc. One parser handles the
 * stat line of both a process and a single thread, as the two share a layout. CPU figures are
 * totals so far, so a caller takes two readings and divides the difference by the time between
 * them.
 */
#include "tools/load/ProcessUsage.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace poromina::load {
namespace {

// For "VmRSS:   20480 kB" the extraction skips the blanks and stops before the unit, giving 20480.
// A missing field gives 0.
double status_kib(const std::string& status, const std::string& field) {
  const auto at = status.find(field + ":");
  if (at == std::string::npos) return 0;
  std::istringstream in(status.substr(at + field.size() + 1));
  double kib = 0;
  in >> kib;
  return kib;
}

// The times are in clock ticks, not seconds; callers divide by the system's tick rate.
struct StatLine {
  std::string name;
  double utime = 0;
  double stime = 0;
  int threads = 0;
};

// /proc/.../stat: the name may hold spaces; the fields after it are plain.
std::optional<StatLine> read_stat(const std::string& path) {
  std::ifstream stat_file(path);
  std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  // The name may itself contain parentheses, so it ends at the last closing one.
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  StatLine out;
  out.name = stat.substr(open + 1, close - open - 1);
  std::istringstream fields(stat.substr(close + 2));
  std::string skip;
  // After the name: state(3) ... utime(14) stime(15) ... num_threads(20).
  for (int field = 3; field < 14; ++field) fields >> skip;
  fields >> out.utime >> out.stime;
  for (int field = 16; field < 20; ++field) fields >> skip;
  fields >> out.threads;
  // A failed extraction makes the later ones fail too, so one check at the end covers them all.
  if (!fields) return std::nullopt;
  return out;
}

}  // namespace

std::map<std::string, double> read_thread_cpu(int pid) {
  std::map<std::string, double> out;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    // A thread that ended after being listed has no stat file left and is skipped.
    if (const auto stat = read_stat((task.path() / "stat").string())) {
      out[stat->name] += (stat->utime + stat->stime) / ticks;
    }
  }
  return out;
}

std::optional<ProcessUsage> read_process_usage(int pid) {
  const auto stat = read_stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;

  std::ifstream status_file("/proc/" + std::to_string(pid) + "/status");
  const std::string status((std::istreambuf_iterator<char>(status_file)), std::istreambuf_iterator<char>());
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return ProcessUsage{(stat->utime + stat->stime) / ticks, status_kib(status, "VmRSS") / 1024.0,
                      status_kib(status, "VmHWM") / 1024.0, stat->threads};
}

double machine_load() {
  std::ifstream in("/proc/loadavg");
  // If the file cannot be opened, the extraction leaves this value untouched.
  double load = -1;
  in >> load;
  return load;
}

}  // namespace poromina::load
