#pragma once
// Memory of a running process as the kernel counts it, from /proc.

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace poromina::drills {

// Resident set now and its peak so far, in KiB; nullopt once the process is gone.
struct ProcessMemory {
  std::uint64_t resident_kib = 0;
  std::uint64_t peak_kib = 0;
};
std::optional<ProcessMemory> process_memory(pid_t pid);

}  // namespace poromina::drills
