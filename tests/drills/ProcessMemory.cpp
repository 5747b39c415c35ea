/*
 * Scans the kernel's status text for one process, where each memory line holds a label, a number
 * and a unit.
 */
#include "tests/drills/ProcessMemory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace poromina::drills {

std::optional<ProcessMemory> process_memory(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  if (!in) return std::nullopt;
  ProcessMemory out;
  bool found = false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name;
    std::uint64_t kib = 0;
    // Text in the second field leaves kib at 0, which matters not, as only two labels are used.
    fields >> name >> kib;
    if (name == "VmRSS:") {
      out.resident_kib = kib;
      found = true;
    } else if (name == "VmHWM:") {
      out.peak_kib = kib;
    }
  }
  if (!found) return std::nullopt;  // a zombie has no memory lines
  return out;
}

}  // namespace poromina::drills
